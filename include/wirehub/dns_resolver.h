#pragma once

#include <vek/containers.h>
#include <vek/date_time.h>
#include <wirehub/event_subscription.h>

// Name lookups and their cache. Every operation may be called from any thread.

namespace wirehub::dns {

inline constexpr vek::clsid_t kForwardResolverClassId = 0xf092c894;
inline constexpr vek::clsid_t kReverseLookuperClassId = 0xe8e3bd9c;
inline constexpr vek::clsid_t kDnsCacheClassId = 0x89a14d89;

/// Makes an IForwardResolver or an IReverseLookuper in front of which stands the locator's IDnsCache.
inline constexpr vek::clsid_t kCachingResolverClassId = 0x6c3802c3;

using AddressTexts = vek::vector_t<vek::string_t>;
using HostNames = vek::vector_t<vek::wstring_t>;

struct ForwardResolveOptions {
    std::uint32_t maxAddresses = 0;  ///< 0 for all.
};

struct ReverseLookupOptions {
    std::uint32_t maxNames = 0;  ///< Only tells cached answers apart: a lookup gives every name.
    bool decodeIdn = false;      ///< Gives a name that starts with "xn--" in Unicode.
};

// A lookup blocks its caller, and on success replaces the content of the list. `options` may be null. Results:
//   kFalse              the answer is empty (a caching resolver says kOk)
//   kNotFound           there is no such name; from a cache also any remembered failure
//   kOperationTimeout   the caller's time is up; the lookup goes on, and its answer goes to the subscribers
//   kInvalidArgument    the name is empty or holds a NUL
//   kOutOfSpace         a label of more than 256 units
//   kUnspecifiedError   the resolver failed, or the text is no address

struct IForwardResolver : vek::Interface<0xbd2ce545> {
    /// IPv4 addresses come before IPv6 addresses. An international name is asked for in its ASCII form.
    virtual vek::result_t Resolve(const vek::wstring_t& host, const ForwardResolveOptions* options,
                                  AddressTexts& addresses) = 0;
};

struct IReverseLookuper : vek::Interface<0x2b7b7d60> {
    virtual vek::result_t Lookup(const vek::string_t& address, const ReverseLookupOptions* options,
                                 HostNames& names) = 0;
};

struct ResolverSettings {
    std::uint32_t timeoutMs = 0;  ///< 0 waits without limit; anything else for at least 50 ms.
};

/// The older way to set ResolverSettings::timeoutMs.
struct IResolverSettingsSetter : vek::Interface<0x484154ff> {
    virtual vek::result_t SetSettings(const std::uint32_t* timeoutMs) = 0;
};

struct IResolverSettings : vek::Interface<0x382f5449> {
    virtual vek::result_t SetSettings(const ResolverSettings* settings) = 0;
    virtual vek::result_t GetSettings(ResolverSettings* settings) = 0;
};

struct DnsCacheQuery {
    std::uint32_t maxResults = 0;  ///< 0 for all.
    bool decodeIdn = false;
    std::uint32_t timeout = 0;  ///< Milliseconds to wait for another asker's lookup; 0 for ten minutes.
};

/// What passes between resolvers and the cache. A resolver's subscribers hear only of answers that came too late, under
/// the name that the caller gave (not its ASCII form).
struct IResolverEvents : vek::Interface<0x89d6a965> {
    /// kNotMatched obliges the caller to look the name up and to report the outcome, for which others then wait.
    virtual vek::result_t OnForwardResolution(const vek::wstring_t& host, const DnsCacheQuery& query,
                                              AddressTexts& addresses) = 0;
    virtual vek::result_t OnReverseLookup(const vek::string_t& address, const DnsCacheQuery& query,
                                          HostNames& names) = 0;

    virtual vek::result_t OnForwardResolutionFailed(const vek::wstring_t& host, const DnsCacheQuery& query) = 0;
    virtual vek::result_t OnReverseLookupFailed(const vek::string_t& address, const DnsCacheQuery& query) = 0;
    virtual vek::result_t OnForwardResolutionSucceeded(const vek::wstring_t& host, const DnsCacheQuery& query,
                                                       const AddressTexts& addresses) = 0;
    virtual vek::result_t OnReverseLookupSucceeded(const vek::string_t& address, const DnsCacheQuery& query,
                                                   const HostNames& names) = 0;
};

/// Here Unsubscribe answers kFalse for a stranger.
using IResolverEventsSubscription = IEventSubscription<0x6748a5b0, IResolverEvents>;

/// Answers in memory, by the exact text that was asked for. Askers for the same name share one lookup.
struct IDnsCache : vek::Interface<0x4bc2df50> {
    /// The resolver must answer IResolverSettings. The new object holds it and the cache.
    virtual vek::result_t CreateCachingForwardResolver(IForwardResolver* resolver, IForwardResolver** out) = 0;
    virtual vek::result_t CreateCachingReverseLookuper(IReverseLookuper* lookuper, IReverseLookuper** out) = 0;
    virtual vek::result_t Clear() = 0;
};

/// A lifetime of 0 stands for its default, and a limit of 0 for none.
struct DnsCacheSettings {
    vek::datetime::TimeSpan successTtl = std::chrono::days(1);
    vek::datetime::TimeSpan failureTtl = std::chrono::hours(1);
    std::uint32_t maxForwardEntries = 0;
    std::uint32_t maxReverseEntries = 0;
};

struct IDnsCacheSettingsSetter : vek::Interface<0x568df0e9> {
    virtual vek::result_t SetSettings(const DnsCacheSettings* settings) = 0;
};

struct IDnsCacheSettings : vek::Interface<0xfe386c9d> {
    virtual vek::result_t SetSettings(const DnsCacheSettings* settings) = 0;
    virtual vek::result_t GetSettings(DnsCacheSettings* settings) = 0;
};

}  // namespace wirehub::dns
