#pragma once

#include <wirehub/http_client_deprecated.h>

#include <memory>
#include <mutex>

namespace wirehub::http_client {

/// The proxy record and the error handler of the oldest factory, or of one of its clients. What a client has not set
/// is its factory's. Safe from any thread.
class FactorySettingsHolder {
public:
    explicit FactorySettingsHolder(std::shared_ptr<const FactorySettingsHolder> defaults = nullptr) noexcept
        : m_defaults(std::move(defaults)) {}

    void SetProxySettings(const CurlProxyRecord& proxy) { Replace(m_proxy, proxy); }
    void SetErrorHandler(IHttpErrorHandler* handler) { Replace(m_errorHandler, handler); }

    /// Returns whether the record was set here.
    bool GetProxySettings(CurlProxyRecord& proxy) const {
        const std::lock_guard lock(m_mutex);
        proxy = m_proxy.value_or(CurlProxyRecord());
        if (!m_proxy && m_defaults)
            m_defaults->GetProxySettings(proxy);
        return m_proxy.has_value();
    }

    vek::objptr_t<IHttpErrorHandler> GetErrorHandler() const {
        const std::lock_guard lock(m_mutex);
        return m_errorHandler || !m_defaults ? m_errorHandler.value_or(nullptr) : m_defaults->GetErrorHandler();
    }

private:
    /// The old value goes outside the lock.
    template <class T>
    void Replace(std::optional<T>& member, std::type_identity_t<T> value) {
        std::optional<T> other(std::move(value));
        const std::lock_guard lock(m_mutex);
        member.swap(other);
    }

    const std::shared_ptr<const FactorySettingsHolder> m_defaults;
    mutable std::mutex m_mutex;
    std::optional<CurlProxyRecord> m_proxy;
    std::optional<vek::objptr_t<IHttpErrorHandler>> m_errorHandler;
};

}  // namespace wirehub::http_client
