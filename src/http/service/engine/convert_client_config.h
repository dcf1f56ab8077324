#pragma once

#include "http/engine/transport_config.h"
#include "http/service/engine/client_environment.h"

namespace wirehub::http_client {

/// The engine's form of a host's configuration, under the factory's settings and the feature flags. It leaves out the
/// host's callbacks and the client certificate, and borrows what `config` borrows. Throws kInvalidArgument.
http::engine::HttpTransportConfig ConvertClientConfig(const ClientEnvironment& environment, vek::ITracer* tracer,
                                                      const HttpClientConfig& config);

/// CA certificates that own their bytes.
class CaCertificateList {
public:
    CaCertificateList() = default;
    explicit CaCertificateList(std::span<const CertificateBlob> certificates);

    void Add(vek::bytes_t data, CertificateFormat format) { m_entries.emplace_back(std::move(data), format); }

    /// Adds the host's test roots, unless the strategy is to go without CA certificates.
    void ReplaceCertificates(vek::IServiceLocator* locator, vek::ITracer* tracer,
                             ServerAuthenticationStrategy strategy);

    bool IsEmpty() const noexcept { return m_entries.empty(); }

    /// Valid until the list changes.
    std::vector<CertificateBlob> Blobs() const;

    bool operator==(const CaCertificateList&) const = default;

private:
    std::vector<std::pair<vek::bytes_t, CertificateFormat>> m_entries;
};

}  // namespace wirehub::http_client
