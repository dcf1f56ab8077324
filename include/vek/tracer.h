#pragma once

#include <vek/object.h>

namespace vek {

/// How important a trace record is; a lower number is more important.
enum class TraceLevel : std::uint32_t {
    kError = 300,
    kWarning = 500,
    kNotice = 600,
    kInfo = 700,
    kDebug = 800,
    kVerbose = 900,
    kGrow = 1000,  ///< Not a level: asks for more room in an open record.
};

/// Where the module's diagnostics go. Called from any thread; one record stays on one thread.
struct ITracer : Interface<0x6ef3329b> {
    /// With `*buffer` null, opens a record of at least `size` bytes, or answers anything but kOk when the level is not
    /// wanted. With TraceLevel::kGrow, enlarges the open record `*buffer`, keeping its content; the record may move.
    virtual result_t GetMessageBuffer(TraceLevel level, char** buffer, std::uint32_t size) noexcept = 0;

    /// Emits the first `length` bytes of a record, which has no terminator, and ends it.
    /// A record that is never committed is the tracer's to reclaim.
    virtual result_t CommitMessage(char* buffer, std::uint32_t length) noexcept = 0;
};

/// Lets the host keep whole kinds of data out of the traces. Optional.
struct ITracerCategoryFilter : Interface<0x2b6ab0fb> {
    /// User names, bodies and other data that is private to the user.
    static constexpr std::uint32_t kProtectedData = 1;

    virtual bool IsFiltered(std::uint32_t category, std::uint32_t flags) = 0;
};

}  // namespace vek
