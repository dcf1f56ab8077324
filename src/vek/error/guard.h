#pragma once

#include <vek/service_locator.h>
#include <vek/tracer.h>

#include <type_traits>

namespace vek {

/// Inside a catch block: traces the exception and its nested causes as one error record, after `context` and a blank,
/// and returns the result code of the outermost. The tracer may be null.
result_t ManageException(ITracer* tracer, const char* context = nullptr) noexcept;
result_t ManageException(const objptr_t<ITracer>& tracer, const char* context = nullptr) noexcept;
result_t ManageException(IServiceLocator* locator, const char* context = nullptr) noexcept;

/// Runs the body of an interface operation and turns whatever it throws into a result code.
/// The body returns a result code, or nothing for kOk. `tracer` is anything that ManageException takes.
template <class Tracer, class Body>
result_t Guard(const Tracer& tracer, const char* context, Body&& body) noexcept {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Body>>) {
            body();
            return kOk;
        } else {
            return body();
        }
    } catch (...) {
        return ManageException(tracer, context);
    }
}

template <class Tracer, class Body>
result_t Guard(const Tracer& tracer, Body&& body) noexcept {
    return Guard(tracer, nullptr, body);
}

}  // namespace vek
