/*
 * Lets one template serve two interfaces whose methods have different names. Each struct supplies
 * types, trace words, pointers to interface methods and the static steps Prepare and AskSystem,
 * all under the same member names. `(*m_cache.*Direction::kAskCache)(...)`, for example, calls
 * OnForwardResolution for Forward and OnReverseLookup for Reverse. A change to a member of one
 * struct therefore has to be matched in the other.
 */
#pragma once

#include <wirehub/dns_resolver.h>

namespace wirehub::dns {

// What differs between the two directions of lookup; resolvers, tasks and cache tables are templates over these.

struct Forward {
    using Resolver = IForwardResolver;
    using Name = vek::wstring_t;
    using Options = ForwardResolveOptions;
    using Results = AddressTexts;

    // Ends in a space because the name is streamed right after it.
    static constexpr const char* kOperation = "InnerForwardResolve ";
    static constexpr const char* kDescription = "forward resolution of ";
    // Calls through these pointers are still virtual. `auto` can deduce their types only while the
    // interface methods are not overloaded.
    static constexpr auto kLookUp = &IForwardResolver::Resolve;
    static constexpr auto kAskCache = &IResolverEvents::OnForwardResolution;
    static constexpr auto kReportFailure = &IResolverEvents::OnForwardResolutionFailed;
    static constexpr auto kReportSuccess = &IResolverEvents::OnForwardResolutionSucceeded;

    // Null options give a limit of 0, which AskSystem reads as unlimited.
    static DnsCacheQuery QueryOf(const Options* options) noexcept { return {options ? options->maxAddresses : 0}; }

    /// Turns a name into the one that the system is asked for.
    static vek::result_t Prepare(Name& host);

    /// Blocks until the system has answered.
    static vek::result_t AskSystem(const Name& host, const DnsCacheQuery& query, Results& addresses);

    /// Gives `Self::LookUp` the name that this direction's interface has for it.
    template <class Self>
    struct Front : IForwardResolver {
        // The cast is valid only if Self derives from Front<Self>, as CachingResolver does.
        vek::result_t Resolve(const Name& host, const Options* options, Results& addresses) final {
            return static_cast<Self*>(this)->LookUp(host, options, addresses);
        }
    };
};

struct Reverse {
    using Resolver = IReverseLookuper;
    using Name = vek::string_t;
    using Options = ReverseLookupOptions;
    using Results = HostNames;

    static constexpr const char* kOperation = "InnerReverseLookup ";
    static constexpr const char* kDescription = "reverse lookup of ";
    static constexpr auto kLookUp = &IReverseLookuper::Lookup;
    static constexpr auto kAskCache = &IResolverEvents::OnReverseLookup;
    static constexpr auto kReportFailure = &IResolverEvents::OnReverseLookupFailed;
    static constexpr auto kReportSuccess = &IResolverEvents::OnReverseLookupSucceeded;

    // The values are matched by position, so the order of the fields in DnsCacheQuery matters.
    // Null options take that struct's defaults.
    static DnsCacheQuery QueryOf(const Options* options) noexcept {
        return options ? DnsCacheQuery{options->maxNames, options->decodeIdn} : DnsCacheQuery{};
    }

    // Addresses need no conversion. A malformed one is noticed later, when AskSystem parses it.
    static vek::result_t Prepare(Name&) noexcept { return vek::kOk; }
    static vek::result_t AskSystem(const Name& address, const DnsCacheQuery& query, Results& names);

    template <class Self>
    struct Front : IReverseLookuper {
        vek::result_t Lookup(const Name& address, const Options* options, Results& names) final {
            return static_cast<Self*>(this)->LookUp(address, options, names);
        }
    };
};

}  // namespace wirehub::dns
