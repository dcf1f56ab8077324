#pragma once

#include <vek/containers.h>
#include <vek/object.h>

#include <exception>
#include <memory>
#include <source_location>

#include "vek/error/os_result.h"
#include "vek/serialization/typed_value.h"

namespace vek {

using SourceLocation = std::source_location;
using PropertyValue = detail::TypedValue;

inline constexpr string_view_t kResultProperty = "vek.result";
inline constexpr string_view_t kOsResultProperty = "os.result";
inline constexpr string_view_t kIidProperty = "vek.iid";
inline constexpr string_view_t kServiceKeyProperty = "vek.serviceKey";

namespace detail {
struct ExceptionDetails;
}

/// The root of the framework's exceptions: where it was thrown, a message, named properties and the call stack.
/// Copies share their details and may be destroyed on different threads.
class exception : public std::exception {
public:
    explicit exception(string_view_t message, SourceLocation where = SourceLocation::current());

    const char* what() const noexcept override;

    /// The property "vek.result", else the mapped "os.result", else kExceptionHasNoResultCode.
    result_t GetResultCode() const noexcept;

    /// Adds a property, or replaces the value of the one that has this name, of at most 31 characters.
    void AddProperty(string_view_t name, PropertyValue value);
    void SetOsResult(OsResult error);

    const SourceLocation& Where() const noexcept { return m_where; }

protected:
    explicit exception(SourceLocation where) noexcept : m_where(where) {}

    /// Gives a light exception, which captures no call stack, the message that what() shows.
    void SetMessage(string_view_t message);

private:
    SourceLocation m_where;
    std::shared_ptr<detail::ExceptionDetails> m_details;
};

/// An exception that describes itself in one line and is cheap to throw: it takes no call stack.
class Exception : public exception {
public:
    explicit Exception(string_view_t message = {}, SourceLocation where = SourceLocation::current());

    virtual wstring_t GetDescription() const;

    /// The description and the place of the throw.
    wstring_t FormatTraceText() const;

private:
    wstring_t m_message;
};

/// A failure with a result code, which ManageException gives back at the interface.
class ResultCodeException : public Exception {
public:
    explicit ResultCodeException(result_t result, string_view_t message = {},
                                 SourceLocation where = SourceLocation::current());
    explicit ResultCodeException(OsResult error, string_view_t message = {},
                                 SourceLocation where = SourceLocation::current());

    wstring_t GetDescription() const override;
};

class CheckResultFailedException : public ResultCodeException {
public:
    using ResultCodeException::ResultCodeException;
};

class SystemException : public ResultCodeException {
public:
    using ResultCodeException::ResultCodeException;
};

class InvalidArgumentException : public ResultCodeException {
public:
    explicit InvalidArgumentException(string_view_t message, SourceLocation where = SourceLocation::current())
        : ResultCodeException(kInvalidArgument, message, where) {}
};

class CheckFailedException : public Exception {
public:
    using Exception::Exception;
};

class RuntimeError : public Exception {
public:
    using Exception::Exception;
};

class BadQueryInterfaceException : public exception {
public:
    BadQueryInterfaceException(iid_t iid, SourceLocation where);
};

class GetInterfaceException : public exception {
public:
    GetInterfaceException(iid_t iid, std::uint32_t serviceKey, result_t result, SourceLocation where);
};

}  // namespace vek
