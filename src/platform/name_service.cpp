/*
 * Asks the C library's resolver for the addresses of a host or the names of an address, and turns
 * its several error channels into a LookupStatus. Results are appended to the caller's vector, and
 * the resolver's own memory is released or goes out of scope before the return.
 */
#include "platform/name_service.h"

#include <netdb.h>
#include <netinet/in.h>

#include <bit>
#include <cerrno>
#include <new>

#include "platform/unique_handle.h"

namespace platform {
namespace {

using vek::network::IpAddress;
using vek::network::IpFamily;
using vek::network::Ipv6Bytes;

constexpr std::size_t kFirstBufferSize = 1024;
constexpr std::size_t kLargestBufferSize = 1 << 20;

// Anything but the two families becomes AF_UNSPEC, which lets getaddrinfo return both.
int SocketFamily(IpFamily family) noexcept {
    return family == IpFamily::kIpv4 ? AF_INET : family == IpFamily::kIpv6 ? AF_INET6 : AF_UNSPEC;
}

}  // namespace

LookupStatus LookUpAddresses(const char* host, IpFamily family, std::vector<IpAddress>& addresses) {
    // Naming one socket type keeps getaddrinfo from listing each address once per type.
    const addrinfo hints{.ai_flags = family == IpFamily::kNone ? AI_ADDRCONFIG : 0,
                         .ai_family = SocketFamily(family),
                         .ai_socktype = SOCK_STREAM};
    addrinfo* first = nullptr;
    // Cleared because errno is examined after a failure below, where a value left by an earlier
    // call would mislead.
    errno = 0;
    if (const int error = ::getaddrinfo(host, nullptr, &hints, &first)) {
        if (error == EAI_MEMORY)
            throw std::bad_alloc();
        // Tested before the resolver's own code, since a lack of descriptors can arrive here as an
        // unknown name.
        if (errno == EMFILE || errno == ENFILE)
            return LookupStatus::kNoDescriptors;
        return error == EAI_NONAME || error == EAI_NODATA || error == EAI_ADDRFAMILY ? LookupStatus::kNotFound
                                                                                     : LookupStatus::kFailed;
    }

    // Owned only from here on, after success; the list is then freed even if push_back throws.
    const UniqueHandle<addrinfo, ::freeaddrinfo> list(first);
    for (const addrinfo* entry = first; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET)
            addresses.push_back(
                IpAddress::FromIpv4(ntohl(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr)));
        else if (entry->ai_family == AF_INET6)
            addresses.push_back(IpAddress::FromIpv6(
                std::bit_cast<Ipv6Bytes>(reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr)));
    }
    return LookupStatus::kFound;
}

LookupStatus LookUpNames(const IpAddress& address, std::vector<std::string>& names) {
    const Ipv6Bytes bytes = address.ToIpv6Bytes();
    // An IPv4 address occupies the last 4 of the 16 bytes, so the call below gets &bytes[12]; for
    // IPv6 it gets &bytes[0].
    const socklen_t length = address.IsIpv4() ? sizeof(in_addr) : sizeof(in6_addr);
    // The buffer doubles after each ERANGE, from 1024 bytes up to and including 1 MiB: eleven
    // attempts, then kFailed.
    for (std::vector<char> buffer(kFirstBufferSize); buffer.size() <= kLargestBufferSize;
         buffer.resize(2 * buffer.size())) {
        hostent storage{};
        hostent* entry = nullptr;
        int reason = 0;
        if (::gethostbyaddr_r(&bytes[bytes.size() - length], length, SocketFamily(address.family), &storage,
                              buffer.data(), buffer.size(), &entry, &reason) == ERANGE)
            continue;
        if (!entry)
            return reason == HOST_NOT_FOUND || reason == NO_DATA ? LookupStatus::kNotFound : LookupStatus::kFailed;

        // Copied, because the entry's strings lie in `buffer`, which ends with this call.
        names.emplace_back(entry->h_name);
        for (char** alias = entry->h_aliases; *alias; ++alias)
            names.emplace_back(*alias);
        return LookupStatus::kFound;
    }
    return LookupStatus::kFailed;
}

}  // namespace platform
