/*
 * Turns the exception being handled into a result code and, where an error record opens, into
 * trace text. The ManageException overloads end in the one that takes a plain tracer, which passes
 * the current exception to Convert. Convert rethrows it to learn its type, writes it and its
 * nested causes to one stream, and lets ResultOf choose the code.
 */
#include "vek/error/guard.h"

#include <stdexcept>
#include <typeinfo>

#include "vek/error/exception.h"
#include "vek/trace/stream.h"

namespace vek {
namespace {

result_t CarriedResult(const exception& error) noexcept {
    const result_t result = error.GetResultCode();
    // A success code here would tell the caller that the failed operation worked.
    return Failed(result) ? result : kExceptionWithSuccessResult;
}

template <class T>
bool Is(const std::exception& error) noexcept {
    return dynamic_cast<const T*>(&error) != nullptr;
}

result_t ResultOf(const std::exception& error) noexcept {
    // Has to stay ahead of the next cast, so that such an exception is never asked for a result
    // code.
    if (Is<Exception>(error) && !Is<ResultCodeException>(error))
        return kExceptionHasNoResultCode;
    if (const auto* framework = dynamic_cast<const exception*>(&error))
        return CarriedResult(*framework);
    if (Is<std::bad_alloc>(error))
        return kOutOfMemory;
    if (Is<std::bad_cast>(error))
        return kBadCast;
    if (Is<std::length_error>(error))
        return kInvalidSize;
    if (Is<std::out_of_range>(error))
        return kOutOfRange;
    if (Is<std::invalid_argument>(error))
        return kInvalidArgument;
    return kExceptionHasNoResultCode;
}

void WriteText(trace::Stream& stream, const std::exception& error) noexcept {
    // This function is noexcept, so an exception escaping from the formatting would end the
    // process.
    try {
        if (const auto* described = dynamic_cast<const Exception*>(&error))
            stream << described->FormatTraceText();
        else
            stream << error.what();
    } catch (...) {
        stream << error.what();
    }
}

/// Converts one exception and, when there is a stream, writes it and its causes.
result_t Convert(const std::exception_ptr& thrown, trace::Stream* stream) noexcept {
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& error) {
        if (stream) {
            WriteText(*stream, error);
            // The recursive call only writes: its code is dropped, so that the outermost exception
            // decides the result.
            const auto* nested = dynamic_cast<const std::nested_exception*>(&error);
            if (nested && nested->nested_ptr())
                Convert(nested->nested_ptr(), stream);
        }
        return ResultOf(error);
    } catch (...) {
        if (stream)
            *stream << "unknown exception";
        return kUnknownException;
    }
}

}  // namespace

result_t ManageException(ITracer* tracer, const char* context) noexcept {
    auto record = trace::RecordHolder::Open(tracer, TraceLevel::kError);
    trace::Stream stream(record);
    if (context)
        stream << context << " ";
    const std::exception_ptr thrown = std::current_exception();
    // Outside a catch block the pointer is null, and rethrowing a null pointer is undefined.
    const result_t result = thrown ? Convert(thrown, record ? &stream : nullptr) : kNoCurrentException;
    stream.Commit();
    return result;
}

result_t ManageException(const objptr_t<ITracer>& tracer, const char* context) noexcept {
    return ManageException(tracer.get(), context);
}

result_t ManageException(IServiceLocator* locator, const char* context) noexcept {
    return ManageException(TryGetInterface<ITracer>(locator), context);
}

}  // namespace vek
