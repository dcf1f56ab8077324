#pragma once

#include "vek/trace/stream.h"

namespace vek::trace {

/// The items of a range with a separator between them.
template <class Range>
struct Joined {
    const Range& items;
    string_view_t separator;
    bool leadingSeparator = false;
    string_view_t emptyText = {};

    friend Stream& operator<<(Stream& stream, const Joined& list) {
        if (std::empty(list.items))
            return stream << list.emptyText;
        for (bool separate = list.leadingSeparator; const auto& item : list.items)
            stream << (std::exchange(separate, true) ? list.separator : "") << item;
        return stream;
    }
};

template <class Range, class... Rest>
Joined(const Range&, Rest...) -> Joined<Range>;

}  // namespace vek::trace
