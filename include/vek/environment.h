#pragma once

#include <vek/containers.h>
#include <vek/object.h>

namespace vek {

/// The host's named folders and other variables. Called from any thread.
struct IEnvironment : Interface<0x6dd4bcbb> {
    /// Replaces each name between percent signs, such as "%Data%", with its value.
    virtual result_t ExpandVariables(wstring_view_t text, wstring_t& expanded) = 0;
};

}  // namespace vek
