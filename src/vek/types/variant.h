#pragma once

#include <vek/containers.h>
#include <vek/date_time.h>
#include <vek/object.h>

#include <variant>

namespace vek::types {

/// A value whose kind is known only at run time: empty, null, or one of the rest.
using Variant = std::variant<std::monostate, std::nullptr_t, bool, std::int64_t, datetime::DateTime, objptr_t<IObject>,
                             string_t, wstring_t, bytes_t>;

}  // namespace vek::types
