#include <openssl/err.h>

#include <string_view>

#pragma GCC visibility push(default)
#include "crypto/module_exports.h"
#pragma GCC visibility pop

namespace {

/// OpenSSL installs a list that has no suite below TLS 1.3, and only then complains of it.
template <class Target>
int SetCipherList(int (*set)(Target*, const char*), Target* target, const char* list) {
    ERR_set_mark();
    const int result = set(target, list);
    if (result != 1 && ERR_GET_REASON(ERR_peek_last_error()) == SSL_R_NO_CIPHER_MATCH &&
        std::string_view(list).find("TLS_") != std::string_view::npos) {
        ERR_pop_to_mark();
        return 1;
    }
    ERR_clear_last_mark();
    return result;
}

}  // namespace

int SSL_CTX_set_cipher_list_orig(SSL_CTX* context, const char* list) {
    return SetCipherList(SSL_CTX_set_cipher_list, context, list);
}

int SSL_set_cipher_list_orig(SSL* ssl, const char* list) {
    return SetCipherList(SSL_set_cipher_list, ssl, list);
}
