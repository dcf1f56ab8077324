#pragma once

#include <vek/ip_address.h>

#include <string>
#include <vector>

// The system's resolver. Both calls block until it answers, and append to their list.

namespace platform {

/// kNoDescriptors: the process had no file descriptor left for the resolver, which then answers that the name is
/// unknown.
enum class LookupStatus { kFound, kNotFound, kFailed, kNoDescriptors };

/// IpFamily::kNone asks for both families, as far as the machine has addresses of them. Throws std::bad_alloc when the
/// resolver had no memory.
LookupStatus LookUpAddresses(const char* host, vek::network::IpFamily family,
                             std::vector<vek::network::IpAddress>& addresses);

/// The canonical name of an address, then its aliases.
LookupStatus LookUpNames(const vek::network::IpAddress& address, std::vector<std::string>& names);

}  // namespace platform
