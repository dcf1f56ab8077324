/*
 * Stores what an exception knows in one ExceptionDetails block behind a shared pointer, so a copy
 * sees properties added through another. The public constructor of exception fills it with a
 * message and a call stack; the light constructor leaves it null until SetMessage or AddProperty
 * creates it. what() builds its text once from the block, while result codes are looked up there
 * as properties on request.
 */
#include "vek/error/exception.h"

#include <algorithm>
#include <mutex>

#include "vek/error/call_stack.h"
#include "vek/text/utf.h"
#include "vek/trace/to_text.h"

namespace vek {

struct detail::ExceptionDetails {
    using Property = std::pair<string_t, PropertyValue>;

    const std::uint32_t* FindCode(string_view_t name) const noexcept {
        const auto found = std::ranges::find(properties, name, &Property::first);
        return found == properties.end() ? nullptr : found->second.As<std::uint32_t>();
    }

    string_t message;
    vector_t<Property> properties;
    CallStack callStack;
    // Not copyable, which the shared pointer hides from the exception; it lets copies on different
    // threads call what() while one of them builds the description.
    std::once_flag described;
    string_t description;
};

namespace {

constexpr const char* kUnknownExceptionText = "Unknown exception";
constexpr std::size_t kLongestPropertyName = 31;

string_t Describe(const detail::ExceptionDetails& details, const SourceLocation& where) {
    string_t text = trace::ToText(where.file_name(), "(", where.line(), "): ", details.message, ".");
    if (!details.properties.empty())
        text += " Properties:";
    for (const auto& [name, value] : details.properties)
        text += trace::ToText("\n", name, "=", value);
    return text + (details.properties.empty() ? " " : "\n") + "Call stack:\n" + details.callStack.Describe();
}

}  // namespace

exception::exception(string_view_t message, SourceLocation where)
    : m_where(where), m_details(std::make_shared<detail::ExceptionDetails>()) {
    m_details->message = message;
    // Capture drops a fixed number of frames, so another call level in between would change which
    // frames are shown.
    m_details->callStack = CallStack::Capture();
}

const char* exception::what() const noexcept {
    if (!m_details)
        return kUnknownExceptionText;
    try {
        // The first successful call fixes the text: a message or property set later does not
        // appear in it. If Describe throws, the flag stays unset and the next call tries again.
        std::call_once(m_details->described, [this] { m_details->description = Describe(*m_details, m_where); });
        return m_details->description.c_str();
    } catch (...) {
        return kUnknownExceptionText;
    }
}

result_t exception::GetResultCode() const noexcept {
    if (m_details) {
        // Searched first, so an explicit result wins over an OS error when both are set.
        if (const auto* result = m_details->FindCode(kResultProperty))
            return *result;
        if (const auto* error = m_details->FindCode(kOsResultProperty))
            return Win32ErrorToResult(OsResult{*error});
    }
    return kExceptionHasNoResultCode;
}

void exception::AddProperty(string_view_t name, PropertyValue value) {
    // A name of 31 characters passes, one of 32 throws, and nothing has been changed by then.
    if (name.size() > kLongestPropertyName)
        throw std::bad_alloc();
    if (!m_details)
        m_details = std::make_shared<detail::ExceptionDetails>();
    auto& properties = m_details->properties;
    const auto found = std::ranges::find(properties, name, &detail::ExceptionDetails::Property::first);
    if (found != properties.end())
        found->second = std::move(value);
    else
        properties.emplace_back(name, std::move(value));
}

void exception::SetMessage(string_view_t message) {
    if (!m_details)
        m_details = std::make_shared<detail::ExceptionDetails>();
    m_details->message = message;
}

void exception::SetOsResult(OsResult error) {
    AddProperty(kOsResultProperty, static_cast<std::uint32_t>(error));
}

Exception::Exception(string_view_t message, SourceLocation where)
    : exception(where), m_message(text::Utf8ToUtf16(message)) {
    // The UTF-8 original goes to what(), the UTF-16 copy to GetDescription.
    SetMessage(message);
}

wstring_t Exception::GetDescription() const {
    return m_message;
}

wstring_t Exception::FormatTraceText() const {
    // GetDescription is virtual, so a ResultCodeException puts its code text in here too.
    return GetDescription() + text::Utf8ToUtf16(trace::ToText(". At ", Where().file_name(), "(", Where().line(), ") "));
}

ResultCodeException::ResultCodeException(result_t result, string_view_t message, SourceLocation where)
    : Exception(message, where) {
    AddProperty(kResultProperty, result);
}

ResultCodeException::ResultCodeException(OsResult error, string_view_t message, SourceLocation where)
    : Exception(message, where) {
    SetOsResult(error);
}

wstring_t ResultCodeException::GetDescription() const {
    const wstring_t message = Exception::GetDescription();
    // An empty message leaves out the colon too, so the text is then the result code alone.
    return text::Utf8ToUtf16(
        trace::ToText(message, message.empty() ? "" : ": ", trace::ResultCodeText{GetResultCode()}));
}

BadQueryInterfaceException::BadQueryInterfaceException(iid_t iid, SourceLocation where)
    : exception("Can't query interface", where) {
    AddProperty(kIidProperty, iid);
}

GetInterfaceException::GetInterfaceException(iid_t iid, std::uint32_t serviceKey, result_t result, SourceLocation where)
    : exception("Can't get interface", where) {
    AddProperty(kIidProperty, iid);
    AddProperty(kServiceKeyProperty, serviceKey);
    AddProperty(kResultProperty, result);
}

}  // namespace vek
