#pragma once

#include <filesystem>
#include <stdexcept>

#include "vek/trace/to_text.h"

namespace wirehub::crypto {

/// Why the crypto module, or one of its functions, cannot be had.
class LoaderError : public std::runtime_error {
public:
    template <class... Parts>
    explicit LoaderError(const char* text, const Parts&... parts)
        : std::runtime_error(vek::trace::ToText("CryptoSSL-loader: ", text, parts...).c_str()) {}
};

/// Where the crypto module is: in the folder that crypto_ssl.config names, or without that file beside this binary.
/// The file lies beside this binary and is UTF-16 text after a byte-order mark. It is not trimmed, and "%NAME%" in it
/// stands for an environment variable. Throws LoaderError.
std::filesystem::path GetModulePath();

}  // namespace wirehub::crypto
