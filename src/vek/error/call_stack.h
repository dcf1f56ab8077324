#pragma once

#include <vek/containers.h>

namespace vek {

/// Return addresses, cheap to take; their modules are looked up only when somebody asks for the text.
class CallStack {
public:
    /// The frames above the caller.
    static CallStack Capture();

    /// A line for each frame: its number, then "module!build id!offset", which addr2line can resolve.
    string_t Describe() const;

private:
    vector_t<const void*> m_frames;
};

}  // namespace vek
