#pragma once

#include <vek/implements.h>
#include <wirehub/dns_resolver.h>

#include <mutex>

namespace wirehub::dns {

/// The subscribers of one resolver. Its lookups hold it, since they may outlive their callers.
class ResolverEventsHub final : public vek::Implements<IResolverEventsSubscription, IResolverEvents> {
public:
    vek::result_t Subscribe(IResolverEvents* subscriber) override;
    vek::result_t Unsubscribe(IResolverEvents* subscriber) override;

    vek::result_t OnForwardResolution(const vek::wstring_t&, const DnsCacheQuery&, AddressTexts&) override {
        return vek::kNotImplemented;
    }
    vek::result_t OnReverseLookup(const vek::string_t&, const DnsCacheQuery&, HostNames&) override {
        return vek::kNotImplemented;
    }
    vek::result_t OnForwardResolutionFailed(const vek::wstring_t&, const DnsCacheQuery&) override {
        return vek::kNotImplemented;
    }
    vek::result_t OnReverseLookupFailed(const vek::string_t&, const DnsCacheQuery&) override {
        return vek::kNotImplemented;
    }

    // Both call every subscriber, with no lock held, and answer the last failure.
    vek::result_t OnForwardResolutionSucceeded(const vek::wstring_t& host, const DnsCacheQuery& query,
                                               const AddressTexts& addresses) override;
    vek::result_t OnReverseLookupSucceeded(const vek::string_t& address, const DnsCacheQuery& query,
                                           const HostNames& names) override;

private:
    vek::result_t Broadcast(auto event, const auto&... arguments);

    std::mutex m_mutex;
    vek::vector_t<vek::objptr_t<IResolverEvents>> m_subscribers;
};

}  // namespace wirehub::dns
