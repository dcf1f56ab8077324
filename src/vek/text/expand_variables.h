#pragma once

#include <vek/containers.h>

namespace vek::text {

/// Replaces each "%name%" with the C string that `lookUp` gives for the name. Where that is null the text stays.
string_t ExpandVariables(string_view_t text, std::invocable<const char*> auto lookUp) {
    string_t expanded;
    for (std::size_t open = text.find('%'); open != text.npos; open = text.find('%')) {
        const std::size_t close = text.find('%', open + 1);
        if (close == text.npos)
            break;
        const char* value = lookUp(string_t(text.substr(open + 1, close - open - 1)).c_str());
        expanded.append(text.substr(0, value ? open : close)).append(value ? value : "");
        text.remove_prefix(value ? close + 1 : close);
    }
    expanded += text;
    return expanded;
}

}  // namespace vek::text
