/*
 * Reads and switches the user and group ids that Linux keeps per thread for file access, and looks
 * up accounts by name. Because setfsuid and setfsgid report no failure, a switch is confirmed by
 * reading the ids back.
 */
#include "platform/identity.h"

#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>

namespace platform {
namespace {

// The calls report no error: they return the previous id, and change nothing when asked for an invalid one.
constexpr std::uint32_t kInvalidId = 0xffffffff;

void Assume(const vek::security::Token& identity) noexcept {
    ::setfsgid(identity.groupId);
    ::setfsuid(identity.userId);
}

}  // namespace

vek::security::Token ProcessIdentity() noexcept {
    return {::geteuid(), ::getegid()};
}

vek::security::Token ThreadIdentity() noexcept {
    return {static_cast<std::uint32_t>(::setfsuid(kInvalidId)), static_cast<std::uint32_t>(::setfsgid(kInvalidId))};
}

OsError SetThreadIdentity(const vek::security::Token& identity) noexcept {
    // Kept for the way back: one of the two ids may change while the other is refused, and the
    // thread must not stay with a mixed pair.
    const vek::security::Token previous = ThreadIdentity();
    Assume(identity);
    if (ThreadIdentity() == identity)
        return OsError::kSuccess;
    Assume(previous);
    return OsError::kAccessDenied;
}

vek::security::SecurityContext FindUser(const std::string& name) {
    passwd entry{};
    passwd* found = nullptr;
    std::string texts(NSS_BUFLEN_PASSWD, '\0');
    // ERANGE means the texts did not fit, so the buffer doubles until they do.
    while (::getpwnam_r(name.c_str(), &entry, texts.data(), texts.size(), &found) == ERANGE)
        texts.resize(2 * texts.size());
    if (!found)
        return std::nullopt;
    // Only the numbers leave here; the entry's strings point into `texts`.
    return vek::security::Token{entry.pw_uid, entry.pw_gid};
}

}  // namespace platform
