#pragma once

namespace wirehub::http::engine {

template <class T>
constexpr const char* YesNo(const T& value) noexcept {
    return value ? "yes" : "no";
}

}  // namespace wirehub::http::engine
