/*
 * Counts the holders of one SSL_CTX ex_data index: the first registers it, the last frees it, and
 * in between Attach hands a context a counted reference that Find lends out.
 */
#include "http/curl/tls/context_slot.h"

#include <openssl/ssl.h>

#include <mutex>

#include "vek/error/check.h"

namespace wirehub::http_client {
namespace {

constinit std::mutex indexMutex;
constinit std::uint32_t holderCount = 0;

/// Changes only while nobody else holds it.
constinit int exDataIndex = -1;

// The slot is null for a context that had nothing attached.
void OnSslExDataFree(void*, void* object, CRYPTO_EX_DATA*, int, long, void*) {
    if (object)
        static_cast<vek::IObject*>(object)->Release();
}

}  // namespace

SslExDataIndexHolder::SslExDataIndexHolder() {
    const std::lock_guard lock(indexMutex);
    if (holderCount == 0)
        exDataIndex = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, OnSslExDataFree);
    // On failure the count stays 0, so the next holder tries to register again.
    VEK_CHECK(exDataIndex >= 0, "CRYPTO_get_ex_new_index failed");
    ++holderCount;
}

SslExDataIndexHolder::~SslExDataIndexHolder() {
    const std::lock_guard lock(indexMutex);
    if (--holderCount == 0)
        CRYPTO_free_ex_index(CRYPTO_EX_INDEX_SSL_CTX, exDataIndex);
}

// The reference is given up only after OpenSSL has stored the pointer; if that fails, `object`
// still releases it.
void SslExDataIndexHolder::Attach(SSL_CTX* context, vek::objptr_t<vek::IObject> object) {
    VEK_CHECK(SSL_CTX_set_ex_data(context, exDataIndex, object.get()) == 1, " SSL_CTX_set_ex_data failed ");
    static_cast<void>(object.detach());
}

vek::IObject* SslExDataIndexHolder::Find(const SSL_CTX* context) noexcept {
    return static_cast<vek::IObject*>(SSL_CTX_get_ex_data(context, exDataIndex));
}

}  // namespace wirehub::http_client
