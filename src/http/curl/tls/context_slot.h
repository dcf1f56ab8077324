#pragma once

#include <vek/object.h>

struct ssl_ctx_st;

namespace wirehub::http_client {

/// A place for one counted object in every SSL_CTX of the process, which exists as long as any holder does.
/// OpenSSL releases the object with its context, so those contexts must go before the last holder.
class SslExDataIndexHolder {
public:
    SslExDataIndexHolder();
    SslExDataIndexHolder(const SslExDataIndexHolder&) = delete;
    SslExDataIndexHolder& operator=(const SslExDataIndexHolder&) = delete;
    ~SslExDataIndexHolder();

    static void Attach(ssl_ctx_st* context, vek::objptr_t<vek::IObject> object);
    static vek::IObject* Find(const ssl_ctx_st* context) noexcept;
};

}  // namespace wirehub::http_client
