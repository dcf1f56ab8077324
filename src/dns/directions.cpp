/*
 * Does the blocking system lookups for both directions and turns the platform's answers into
 * result lists and codes. A lookup fails with kNotFound only when the system says that there is no
 * such name or address; other trouble gives kUnspecifiedError.
 */
#include "dns/directions.h"

#include "platform/name_service.h"
#include "url/host_name.h"
#include "vek/network/address_text.h"
#include "vek/text/utf.h"

namespace wirehub::dns {

using platform::LookupStatus;
using vek::network::IpFamily;

vek::result_t Forward::Prepare(Name& host) {
    return url_normalizer::IsAscii(host) ? vek::kOk : url_normalizer::ConvertHostToAscii(host);
}

vek::result_t Forward::AskSystem(const Name& host, const DnsCacheQuery& query, Results& addresses) {
    // Zero means no limit.
    const std::size_t limit = query.maxResults != 0 ? query.maxResults : SIZE_MAX;
    const vek::string_t name = vek::text::Utf16ToUtf8(host);
    std::vector<vek::network::IpAddress> found;
    bool failed = false;
    for (const IpFamily family : {IpFamily::kIpv4, IpFamily::kIpv6}) {
        // IPv4 comes first, and IPv6 is asked only while there is room: with a limit of 2 and
        // three IPv4 addresses found, IPv6 is skipped and the first two are returned.
        if (found.size() < limit) {
            const LookupStatus status = platform::LookUpAddresses(name.c_str(), family, found);
            failed |= status != LookupStatus::kFound && status != LookupStatus::kNotFound;
        }
    }
    // An error counts only when neither family gave an address. IPv4 not found and IPv6 broken
    // gives kUnspecifiedError; both not found gives kNotFound.
    if (found.empty())
        return failed ? vek::kUnspecifiedError : vek::kNotFound;

    for (const auto& address : std::span(found).first(std::min(found.size(), limit)))
        addresses.emplace_back(FormatIpAddress(address).View());
    return vek::kOk;
}

vek::result_t Reverse::AskSystem(const Name& address, const DnsCacheQuery& query, Results& names) {
    const auto parsed = vek::network::ParseIpAddress(address);
    std::vector<std::string> found;
    // Text that is no IP address counts as a failure, and the system is not asked.
    if (const auto status = parsed ? platform::LookUpNames(*parsed, found) : LookupStatus::kFailed;
        status != LookupStatus::kFound)
        return status == LookupStatus::kNotFound ? vek::kNotFound : vek::kUnspecifiedError;

    for (const std::string& text : found) {
        vek::wstring_t name = vek::text::ToWide(text);
        if (query.decodeIdn && url_normalizer::HasAcePrefix(name)) {
            // One name that cannot be converted fails the whole lookup. Names already pushed stay
            // in the list, but ResolveTask hands out no results after a failure.
            if (const vek::result_t result = url_normalizer::ConvertHostToUnicode(name); vek::Failed(result))
                return result;
        }
        names.push_back(std::move(name));
    }
    return vek::kOk;
}

}  // namespace wirehub::dns
