#include "http/engine/connection/system_dns_resolver.h"

#include "http/common/address_list.h"
#include "http/engine/connection/asio_address.h"
#include "http/engine/network_error.h"
#include "tasks/signal.h"
#include "vek/error/check.h"
#include "vek/trace/prefixed_tracer.h"

// After tasks/asio.h.
#include <boost/asio/ip/udp.hpp>

namespace wirehub::http::engine {
namespace {

// Any one socket type keeps the system from naming each address once for every type.
using Resolver = boost::asio::ip::udp::resolver;
constexpr const char* kAnyService = "80";

struct Lookup {
    tasks::Signal done;
    boost::system::error_code error;
    Resolver::results_type entries;
};

}  // namespace

SystemDnsResolver::SystemDnsResolver(vek::ITracer* tracer, tasks::Scheduler& scheduler)
    : m_prefixedTracer(vek::MakePrefixedTracer(tracer, "dnscli\tsystem")),
      m_tracer(m_prefixedTracer.get()),
      m_scheduler(&scheduler) {
    VEK_TRACE_INFO(m_tracer) << "SystemDnsResolver " << this;
}

SystemDnsResolver::~SystemDnsResolver() {
    VEK_TRACE_INFO(m_tracer) << "~SystemDnsResolver " << this;
}

tasks::Async<AddressList> SystemDnsResolver::ResolveAsync(vek::string_view_t host, vek::result_t failure,
                                                          const vek::CancellationToken& token) {
    VEK_TRACE_INFO(m_tracer) << "-> ResolveAsync " << host;
    if (token.IsCancellationRequested()) {
        VEK_TRACE_INFO(m_tracer) << "Resolve was cancelled";
        VEK_THROW(vek::kOperationCancelled);
    }
    if (const std::optional<vek::network::IpAddress> address = vek::network::ParseIpAddress(host)) {
        VEK_TRACE_DEBUG(m_tracer) << "host is ip address " << *address;
        co_return AddressList(1, *address);
    }

    std::optional<AddressList> addresses = m_answers.Find(host);
    if (!addresses) {
        addresses = co_await AskSystem(host, failure, token);
        m_answers.Remember(host, *addresses);
    }
    VEK_TRACE_INFO(m_tracer) << "<- ResolveAsync " << host << " result: " << TraceAddressList{*addresses};
    co_return *std::move(addresses);
}

tasks::Async<AddressList> SystemDnsResolver::AskSystem(vek::string_view_t host, vek::result_t failure,
                                                       const vek::CancellationToken& token) {
    const auto lookup = std::make_shared<Lookup>();
    Resolver resolver(m_scheduler->GetIoContext());
    resolver.async_resolve(host, kAnyService, Resolver::address_configured,
                           [lookup](const boost::system::error_code& error, Resolver::results_type entries) {
                               lookup->error = error;
                               lookup->entries = std::move(entries);
                               lookup->done.Set();
                           });
    try {
        co_await lookup->done.Wait(*m_scheduler, token);
    } catch (const vek::ResultCodeException&) {
        VEK_TRACE_INFO(m_tracer) << "Cancelling async resolve with system resolver";
        VEK_THROW(vek::kOperationCancelled, "resolve failed");
    }
    if (lookup->error) {
        VEK_TRACE_ERROR(m_tracer) << "<- ResolveAsync failed " << lookup->error.value() << " '"
                                  << lookup->error.message() << "'";
        throw BoostErrorCodeException(lookup->error, "resolve failed", failure);
    }

    AddressList addresses;
    for (const auto& entry : lookup->entries)
        addresses.push_back(FromAsio(entry.endpoint().address()));
    co_return addresses;
}

}  // namespace wirehub::http::engine
