/*
 * Writes the error records for checks that return instead of throwing. Both trace functions open a
 * record, let WriteCheckFailure begin the text, add the outcome and commit.
 */
#include "vek/error/check.h"

namespace vek {

// Gives, for example, "a.cpp:12(Open()),(Succeeded(result)) failed: ", and returns the stream so
// that the caller can add the value.
trace::Stream& WriteCheckFailure(trace::Stream& stream, string_view_t expression, string_view_t condition,
                                 SourceLocation where) noexcept {
    return stream << where.file_name() << ":" << where.line() << "(" << expression << "),(" << condition
                  << ") failed: ";
}

result_t detail::TraceFailedResult(ITracer* tracer, string_view_t expression, result_t result,
                                   SourceLocation where) noexcept {
    // When no record opens, nothing is formatted and the result is still returned.
    if (auto record = trace::RecordHolder::Open(tracer, TraceLevel::kError)) {
        trace::Stream stream(record);
        WriteCheckFailure(stream, expression, "Succeeded(result)", where)
            << "result = " << trace::ResultCodeText{result};
        stream.Commit();
    }
    return result;
}

void detail::TraceFailedCondition(ITracer* tracer, string_view_t expression, SourceLocation where) noexcept {
    if (auto record = trace::RecordHolder::Open(tracer, TraceLevel::kError)) {
        trace::Stream stream(record);
        WriteCheckFailure(stream, expression, "result", where) << "result = false";
        stream.Commit();
    }
}

}  // namespace vek
