#pragma once

#include <vek/containers.h>

#include "vek/error/check.h"

namespace wirehub::crypto {

/// The DER form of `object`, by one of OpenSSL's i2d functions.
template <class Bytes = vek::bytes_t, class T>
Bytes ToDer(int (*encode)(const T*, unsigned char**), const std::type_identity_t<T>* object) {
    const int length = encode(object, nullptr);
    VEK_CHECK(length >= 0, "DER encoding failed");
    Bytes der(static_cast<std::size_t>(length));
    unsigned char* end = der.data();
    VEK_CHECK(encode(object, &end) == length, "DER encoding failed");
    return der;
}

/// The object at the start of `der`, by one of OpenSSL's d2i functions; null when there is none.
template <class Owner, class T = typename Owner::element_type>
Owner FromDer(T* (*decode)(T**, const unsigned char**, long), vek::bytes_view_t der) {
    const unsigned char* position = der.data();
    return Owner(der.empty() ? nullptr : decode(nullptr, &position, static_cast<long>(der.size())));
}

}  // namespace wirehub::crypto
