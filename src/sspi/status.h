#pragma once

#include <vek/containers.h>

#include "vek/error/exception.h"
#include "vek/trace/stream.h"

namespace wirehub::sspi {

/// The outcome of a call to a security package.
struct [[nodiscard]] Status {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;

    /// A token that was seen before, or that is too old to tell, is a failure too.
    bool Failed() const noexcept;

    /// The peer has to answer before the context is established.
    bool ContinueNeeded() const noexcept;

    /// The failure lies with the credentials: they are missing, have expired or were refused.
    bool CredentialsRefused() const noexcept;
};

/// The major status in hexadecimal and what the package says about it. Only on the thread that got the status.
/// The text may name the user.
vek::trace::Stream& operator<<(vek::trace::Stream& stream, const Status& status) noexcept;

/// For a failure, throws CheckFailedException with `text`, "SECURITY_STATUS: " and the status.
void Check(const Status& status, vek::string_view_t text, vek::SourceLocation where = vek::SourceLocation::current());

}  // namespace wirehub::sspi
