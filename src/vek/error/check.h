#pragma once

#include "vek/error/exception.h"
#include "vek/trace/to_text.h"

// The optional arguments of each macro make up the message, as a trace record would show them. They are evaluated only
// on a failure.

/// Throws CheckResultFailedException with `result`.
#define VEK_THROW(result, ...) \
    ::vek::detail::ThrowCheckResultFailed(::vek::SourceLocation::current(), result __VA_OPT__(, ) __VA_ARGS__)

/// Throws CheckResultFailedException when `expression` gives a failure.
#define VEK_CHECK_RESULT(expression, ...)                                                          \
    do {                                                                                           \
        if (const ::vek::result_t vekResult = (expression); ::vek::Failed(vekResult)) [[unlikely]] \
            VEK_THROW(vekResult, __VA_ARGS__);                                                     \
    } while (false)

/// Throws CheckResultFailedException with `result` unless `condition` holds.
#define VEK_REQUIRE(condition, result, ...) \
    do {                                    \
        if (!(condition)) [[unlikely]]      \
            VEK_THROW(result, __VA_ARGS__); \
    } while (false)

/// Throws CheckFailedException, which has no result code, unless `condition` holds.
#define VEK_CHECK(condition, ...)                                                                         \
    do {                                                                                                  \
        if (!(condition)) [[unlikely]]                                                                    \
            ::vek::detail::ThrowCheckFailed(::vek::SourceLocation::current() __VA_OPT__(, ) __VA_ARGS__); \
    } while (false)

/// For code that does not throw: traces a failure of `expression` and returns it from the calling function.
#define VEK_RETURN_IF_FAILED(tracer, expression)                                                                \
    do {                                                                                                        \
        if (const ::vek::result_t vekResult = (expression); ::vek::Failed(vekResult)) [[unlikely]]              \
            return ::vek::detail::TraceFailedResult(::vek::objptr_t<::vek::ITracer>(tracer).get(), #expression, \
                                                    vekResult);                                                 \
    } while (false)

/// For code that does not throw: unless `condition` holds, traces it and returns `result` from the calling function.
#define VEK_RETURN_UNLESS(tracer, condition, result)                                                        \
    do {                                                                                                    \
        if (!(condition)) [[unlikely]] {                                                                    \
            ::vek::detail::TraceFailedCondition(::vek::objptr_t<::vek::ITracer>(tracer).get(), #condition); \
            return result;                                                                                  \
        }                                                                                                   \
    } while (false)

namespace vek {

/// Starts the record of a check that failed without throwing.
trace::Stream& WriteCheckFailure(trace::Stream& stream, string_view_t expression, string_view_t condition,
                                 SourceLocation where = SourceLocation::current()) noexcept;

namespace detail {

template <class... Parts>
[[noreturn, gnu::cold, gnu::noinline]] void ThrowCheckResultFailed(SourceLocation where, result_t result,
                                                                   const Parts&... message) {
    throw CheckResultFailedException(result, trace::ToText(message...), where);
}

template <class... Parts>
[[noreturn, gnu::cold, gnu::noinline]] void ThrowCheckFailed(SourceLocation where, const Parts&... message) {
    throw CheckFailedException(trace::ToText(message...), where);
}

result_t TraceFailedResult(ITracer* tracer, string_view_t expression, result_t result,
                           SourceLocation where = SourceLocation::current()) noexcept;
void TraceFailedCondition(ITracer* tracer, string_view_t expression,
                          SourceLocation where = SourceLocation::current()) noexcept;

}  // namespace detail
}  // namespace vek
