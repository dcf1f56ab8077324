/*
 * Expands variables in UTF-16 text by way of UTF-8, reporting failure as a result code instead of
 * an exception.
 */
#include "host/environment.h"

#include "vek/error/guard.h"
#include "vek/text/expand_variables.h"
#include "vek/text/utf.h"
#include "vek/trace/prefixed_tracer.h"

namespace wirehub::host {

vek::result_t Environment::ExpandVariables(vek::wstring_view_t text, vek::wstring_t& expanded) {
    const auto lookUp = [this](const char* name) -> const char* {
        // "Data" means the configured directory; while that is empty, it is looked up in the
        // process environment like other names.
        return vek::string_view_t(name) == "Data" && !m_dataDir.empty() ? m_dataDir.c_str() : std::getenv(name);
    };
    return vek::Guard(vek::NullTracer(), [&] {
        return vek::text::ConvertUtf8ToUtf16(vek::text::ExpandVariables(vek::text::Utf16ToUtf8(text), lookUp),
                                             expanded);
    });
}

}  // namespace wirehub::host
