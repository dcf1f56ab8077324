#include "proxy/system/pac_script.h"

#include <duktape.h>
#include <malloc.h>

#include <map>

#include "platform/unique_handle.h"
#include "proxy/system/name_lookup.h"
#include "proxy/system/pac_functions.h"
#include "vek/network/address_text.h"

// The interpreter unwinds with longjmp, so the functions that it calls hold nothing that has a destructor.

namespace wirehub::proxy {
namespace {

using vek::network::IpAddress;

constexpr std::size_t kLongestHostName = 255;
constexpr std::size_t kMostLookups = 64;

/// The limits of one run, and its few windows on the machine.
class Sandbox {
public:
    Sandbox(const PacLimits& limits, const vek::CancellationToken& token)
        : m_deadline(std::chrono::steady_clock::now() + limits.time), m_memoryLimit(limits.memory), m_token(token) {}

    static Sandbox& Of(duk_context* context) noexcept {
        duk_memory_functions functions;
        duk_get_memory_functions(context, &functions);
        return *static_cast<Sandbox*>(functions.udata);
    }

    static void* Allocate(void* sandbox, std::size_t size) noexcept { return Reallocate(sandbox, nullptr, size); }

    static void* Reallocate(void* sandbox, void* block, std::size_t size) noexcept {
        auto& self = *static_cast<Sandbox*>(sandbox);
        if (size == 0) {
            Free(sandbox, block);
            return nullptr;
        }
        const std::size_t others = self.m_memoryUsed - ::malloc_usable_size(block);
        void* resized =
            size <= self.m_memoryLimit && others + size <= self.m_memoryLimit ? std::realloc(block, size) : nullptr;
        if (resized)
            self.m_memoryUsed = others + ::malloc_usable_size(resized);
        return resized;
    }

    static void Free(void* sandbox, void* block) noexcept {
        static_cast<Sandbox*>(sandbox)->m_memoryUsed -= ::malloc_usable_size(block);
        std::free(block);
    }

    bool MustStop() const noexcept {
        return m_token.IsCancellationRequested() || std::chrono::steady_clock::now() >= m_deadline;
    }

    /// The first IPv4 address. Scripts ask for the same name once for every network they test, so it is remembered.
    IpAddress Resolve(vek::string_view_t host) noexcept {
        try {
            if (const auto known = m_lookups.find(host); known != m_lookups.end())
                return known->second;
            if (MustStop() || m_lookups.size() == kMostLookups || host.size() > kLongestHostName)
                return {};
            const std::vector<IpAddress> addresses = LookUpHost(host);
            const auto first = std::ranges::find_if(addresses, &IpAddress::IsIpv4);
            return m_lookups[std::string(host)] = first == addresses.end() ? IpAddress{} : *first;
        } catch (const std::bad_alloc&) {
            return {};
        }
    }

    static IpAddress OwnAddress() noexcept {
        try {
            return FindOwnAddress();
        } catch (const std::bad_alloc&) {
            return {};
        }
    }

private:
    const TimePoint m_deadline;
    const std::size_t m_memoryLimit;
    const vek::CancellationToken& m_token;
    std::size_t m_memoryUsed = 0;
    std::map<std::string, IpAddress, std::less<>> m_lookups;
};

void PushText(duk_context* context, vek::string_view_t text) {
    duk_push_lstring(context, text.data(), text.size());
}

vek::string_view_t TopAsText(duk_context* context) {
    duk_size_t size = 0;
    const char* text = duk_safe_to_lstring(context, -1, &size);
    return {text, size};
}

duk_ret_t ReturnAddress(duk_context* context, const IpAddress& address) {
    if (address.IsEmpty())
        duk_push_null(context);
    else
        PushText(context, vek::network::FormatIpAddress(address));
    return 1;
}

duk_ret_t DnsResolve(duk_context* context) {
    return ReturnAddress(context, Sandbox::Of(context).Resolve(TopAsText(context)));
}

duk_ret_t MyIpAddress(duk_context* context) {
    return ReturnAddress(context, Sandbox::OwnAddress());
}

struct Call {
    vek::string_view_t script;
    vek::string_view_t url;
    vek::string_view_t host;
};

duk_ret_t Evaluate(duk_context* context, void* argument) {
    static constexpr duk_function_list_entry kNatives[] = {
        {"dnsResolve", DnsResolve, 1}, {"myIpAddress", MyIpAddress, 0}, {}};
    duk_push_global_object(context);
    duk_put_function_list(context, -1, kNatives);
    duk_del_prop_string(context, -1, "Duktape");  // Finalisers, coroutines and addresses in the process.

    const Call& call = *static_cast<const Call*>(argument);
    for (const vek::string_view_t source : {PacFunctions(), call.script}) {
        duk_push_string(context, "proxy.pac");
        duk_compile_lstring_filename(context, 0, source.data(), source.size());
        duk_call(context, 0);
    }
    duk_get_global_string(context, "FindProxyForURL");
    PushText(context, call.url);
    PushText(context, call.host);
    duk_call(context, 2);
    if (duk_is_null(context, -1))
        PushText(context, "DIRECT");
    duk_require_string(context, -1);
    return 1;
}

}  // namespace

PacOutcome RunPacScript(vek::string_view_t script, vek::string_view_t url, vek::string_view_t host,
                        const vek::CancellationToken& token, const PacLimits& limits) {
    Sandbox sandbox(limits, token);
    const platform::UniqueHandle<duk_context, duk_destroy_heap> context(
        duk_create_heap(Sandbox::Allocate, Sandbox::Reallocate, Sandbox::Free, &sandbox, nullptr));
    if (!context)
        throw std::bad_alloc();

    Call call{script, url, host};
    const bool returned = duk_safe_call(context.get(), Evaluate, &call, 0, 1) == DUK_EXEC_SUCCESS;
    // A script that ran over may have been denied a name lookup, and then its answer is a wrong one.
    if (sandbox.MustStop())
        return {false, "execution timeout"};
    const vek::string_view_t text = TopAsText(context.get());
    return {returned && text.size() <= kLongestPacAnswer, vek::string_t(text.substr(0, kLongestPacAnswer))};
}

}  // namespace wirehub::proxy

/// The interpreter's time-out check.
int wirehub_pac_must_stop(void* sandbox) {
    return static_cast<const wirehub::proxy::Sandbox*>(sandbox)->MustStop();
}
