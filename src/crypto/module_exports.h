#pragma once

#include <openssl/ssl.h>

// What the crypto module exports besides OpenSSL itself. Every cipher list is set through these two. Unlike OpenSSL's
// own setters they accept a list that names suites of TLS 1.3 only: it leaves no suite for the older versions.
extern "C" {
int SSL_CTX_set_cipher_list_orig(SSL_CTX* context, const char* list);
int SSL_set_cipher_list_orig(SSL* ssl, const char* list);
}
