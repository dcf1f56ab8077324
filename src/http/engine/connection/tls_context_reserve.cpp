#include "http/engine/connection/tls_context_reserve.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <new>

namespace wirehub::http::engine {

crypto::SslContextPtr TlsContextReserve::Take() {
    crypto::SslContextPtr context = std::move(m_spare->context);
    if (!m_spare->ordered) {
        // Without memory for the order, the next Take orders again; this one still hands out what it has.
        try {
            m_scheduler->Post([spare = std::weak_ptr(m_spare)] { Make(spare); });
            m_spare->ordered = true;
        } catch (const std::bad_alloc&) {
        }
    }
    return context;
}

void TlsContextReserve::Make(const std::weak_ptr<Spare>& spare) noexcept {
    const std::shared_ptr<Spare> kept = spare.lock();
    if (!kept)
        return;
    kept->ordered = false;
    kept->context.reset(SSL_CTX_new(TLS_method()));
    // The connection that would have had it makes its own, and reports why that fails.
    if (!kept->context)
        ERR_clear_error();
}

}  // namespace wirehub::http::engine
