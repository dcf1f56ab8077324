/*
 * Runs a proxy script in a Duktape heap of its own, under limits of time, memory and name lookups.
 * RunPacScript puts a Sandbox on its stack and gives its address to the heap as user data; the
 * allocator callbacks, the name lookups and the time-out check get back to the limits through that
 * pointer. Evaluate runs inside duk_safe_call, which turns a thrown script error into a value on
 * the stack, so an answer and an error are read in the same way.
 */
#include "proxy/system/pac_script.h"

#include <duktape.h>
#include <malloc.h>

#include <map>

#include "platform/unique_handle.h"
#include "proxy/system/name_lookup.h"
#include "proxy/system/pac_addresses.h"
#include "proxy/system/pac_functions.h"
#include "vek/network/address_text.h"

// The interpreter unwinds with longjmp, so the functions that it calls hold nothing that has a destructor.

namespace wirehub::proxy {
namespace {

using vek::network::IpAddress;

constexpr std::size_t kLongestHostName = 255;
// Counts the different names of one run, since a repeated name is answered from m_lookups.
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

    // Keeps the contract of realloc: a null block is a plain allocation, size zero frees, and on
    // refusal the old block stays valid and m_memoryUsed unchanged. With a limit of 32 MiB and 30
    // MiB in use, growing a block of 1 MiB to 4 MiB gives 29 + 4 = 33 and is refused.
    static void* Reallocate(void* sandbox, void* block, std::size_t size) noexcept {
        auto& self = *static_cast<Sandbox*>(sandbox);
        if (size == 0) {
            Free(sandbox, block);
            return nullptr;
        }
        // malloc_usable_size is 0 for null and may exceed the size asked for, so it has to be the
        // measure both when adding and when subtracting, or the count drifts.
        const std::size_t others = self.m_memoryUsed - ::malloc_usable_size(block);
        // Testing the size alone first keeps the sum from wrapping round on a huge request.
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

    /// Every address of a name. Scripts ask for the same name once for every network they test, so it is remembered.
    const std::vector<IpAddress>& ResolveAll(vek::string_view_t host) {
        static const std::vector<IpAddress> kNone;
        if (const auto known = m_lookups.find(host); known != m_lookups.end())
            return known->second;
        // Refusals are not stored, but an empty result of LookUpHost is, so a name without
        // addresses costs one lookup. The map is searched before these tests, so a known name is
        // still answered when the lookups are used up.
        if (MustStop() || m_lookups.size() == kMostLookups || host.size() > kLongestHostName)
            return kNone;
        // The right side is evaluated first, so a lookup that throws leaves no empty entry behind.
        // References handed out earlier survive the insertion, as map nodes do not move.
        return m_lookups[std::string(host)] = LookUpHost(host);
    }

    /// The first IPv4 address.
    IpAddress Resolve(vek::string_view_t host) noexcept {
        // An exception must not cross the interpreter's C frames, so running out of memory reads
        // as a name without an address, which the script sees as null.
        try {
            const std::vector<IpAddress>& addresses = ResolveAll(host);
            const auto first = std::ranges::find_if(addresses, &IpAddress::IsIpv4);
            return first == addresses.end() ? IpAddress{} : *first;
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
    std::map<std::string, std::vector<IpAddress>, std::less<>> m_lookups;
};

void PushText(duk_context* context, vek::string_view_t text) {
    duk_push_lstring(context, text.data(), text.size());
}

// Converts the value in place on Duktape's stack, so the view holds as long as that slot does. A
// failed conversion gives the error's text instead of throwing, and a missing argument arrives as
// undefined and becomes the text "undefined".
vek::string_view_t ArgumentAsText(duk_context* context, duk_idx_t index) {
    duk_size_t size = 0;
    const char* text = duk_safe_to_lstring(context, index, &size);
    return {text, size};
}

duk_ret_t ReturnAddress(duk_context* context, const IpAddress& address) {
    if (address.IsEmpty())
        duk_push_null(context);
    else
        PushText(context, vek::network::FormatIpAddress(address));
    return 1;
}

duk_ret_t PushMadeText(duk_context* context, void* text) {
    PushText(context, *static_cast<const vek::string_t*>(text));
    return 1;
}

/// Returns a text that `make` builds in C++. Pushing it may unwind, which must not pass the frame that owns it, so the
/// push is caught and its error thrown again once the text is gone.
template <class Make>
duk_ret_t ReturnMadeText(duk_context* context, const Make& make) {
    // Three outcomes are told apart after the try block: `make` threw and nothing was pushed, the
    // push worked, or the push failed and left its error on top of the stack for duk_throw.
    duk_int_t pushed = DUK_EXEC_ERROR;
    bool madeIt = false;
    try {
        vek::string_t text = make();
        madeIt = true;
        pushed = duk_safe_call(context, PushMadeText, &text, 0, 1);
    } catch (...) {
    }
    // A negative return value makes Duktape throw the RangeError itself.
    if (!madeIt)
        return DUK_RET_RANGE_ERROR;
    return pushed == DUK_EXEC_SUCCESS ? 1 : duk_throw(context);
}

duk_ret_t DnsResolve(duk_context* context) {
    return ReturnAddress(context, Sandbox::Of(context).Resolve(ArgumentAsText(context, 0)));
}

duk_ret_t DnsResolveEx(duk_context* context) {
    const vek::string_view_t host = ArgumentAsText(context, 0);
    return ReturnMadeText(context, [&] { return FormatAddressList(Sandbox::Of(context).ResolveAll(host)); });
}

duk_ret_t MyIpAddress(duk_context* context) {
    return ReturnAddress(context, Sandbox::OwnAddress());
}

duk_ret_t MyIpAddressEx(duk_context* context) {
    return ReturnMadeText(context, [] { return FormatAddressList(FindOwnAddresses()); });
}

duk_ret_t IsInNetEx(duk_context* context) {
    const vek::string_view_t address = ArgumentAsText(context, 0);
    duk_push_boolean(context, IsInPrefix(address, ArgumentAsText(context, 1)));
    return 1;
}

duk_ret_t SortIpAddressList(duk_context* context) {
    const vek::string_view_t list = ArgumentAsText(context, 0);
    return ReturnMadeText(context, [&] { return SortAddressList(list); });
}

// Carries the arguments through the void pointer of duk_safe_call. The views borrow from the
// caller of RunPacScript.
struct Call {
    vek::string_view_t script;
    vek::string_view_t url;
    vek::string_view_t host;
};

duk_ret_t Evaluate(duk_context* context, void* argument) {
    // The number is the count of arguments, to which Duktape pads or cuts each call; the empty
    // entry ends the list.
    static constexpr duk_function_list_entry kNatives[] = {{"dnsResolve", DnsResolve, 1},
                                                           {"dnsResolveEx", DnsResolveEx, 1},
                                                           {"myIpAddress", MyIpAddress, 0},
                                                           {"myIpAddressEx", MyIpAddressEx, 0},
                                                           {"isInNetEx", IsInNetEx, 2},
                                                           {"sortIpAddressList", SortIpAddressList, 1},
                                                           {}};
    duk_push_global_object(context);
    duk_put_function_list(context, -1, kNatives);
    duk_del_prop_string(context, -1, "Duktape");  // Finalisers, coroutines and addresses in the process.

    const Call& call = *static_cast<const Call*>(argument);
    // Both sources are compiled as global code, so the functions they declare become globals. The
    // script runs second and can replace a helper of the same name.
    for (const vek::string_view_t source : {PacFunctions(), call.script}) {
        duk_push_string(context, "proxy.pac");
        duk_compile_lstring_filename(context, 0, source.data(), source.size());
        duk_call(context, 0);
    }
    // Scripts for IPv6 define the newer entry point, and often the older one beside it for other clients.
    if (!duk_get_global_string(context, "FindProxyForURLEx") || !duk_is_function(context, -1)) {
        // A missing global still pushes undefined, so there is one value to pop either way. If the
        // older name is missing too, the call below throws and the run fails.
        duk_pop(context);
        duk_get_global_string(context, "FindProxyForURL");
    }
    PushText(context, call.url);
    PushText(context, call.host);
    duk_call(context, 2);
    if (duk_is_null(context, -1))
        PushText(context, "DIRECT");
    // Null has become DIRECT by now, and any other value that is not a string throws here.
    // Otherwise undefined would later be converted to text and pass for an answer.
    duk_require_string(context, -1);
    return 1;
}

}  // namespace

PacOutcome RunPacScript(vek::string_view_t script, vek::string_view_t url, vek::string_view_t host,
                        const vek::CancellationToken& token, const PacLimits& limits) {
    // Must outlive the heap, whose destruction still calls Sandbox::Free.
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
    const vek::string_view_t text = ArgumentAsText(context.get(), -1);
    // The text is copied before the heap that owns it goes. An answer of 16385 bytes counts as a
    // failure and is cut to 16384; an error's text is cut at the same length.
    return {returned && text.size() <= kLongestPacAnswer, vek::string_t(text.substr(0, kLongestPacAnswer))};
}

}  // namespace wirehub::proxy

/// The interpreter's time-out check.
int wirehub_pac_must_stop(void* sandbox) {
    // Receives the heap's user data, which is the Sandbox given to duk_create_heap.
    return static_cast<const wirehub::proxy::Sandbox*>(sandbox)->MustStop();
}
