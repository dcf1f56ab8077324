#pragma once

#include <vek/implements.h>
#include <vek/service_locator.h>
#include <vek/tracer.h>
#include <wirehub/secure_session.h>

#include "crypto/handles.h"
#include "crypto/loader.h"

namespace wirehub::secure {

/// The context that the sessions of a TLS or TLS-PSK endpoint share. Nothing in it changes after construction.
class TlsServerLogic final : public vek::Implements<ISecureServerLogic> {
public:
    TlsServerLogic(vek::IServiceLocator* locator, const vek::remoting::TlsServerSecurity& settings);
    TlsServerLogic(vek::IServiceLocator* locator, const vek::remoting::TlsPskServerSecurity& settings);

    vek::result_t CreateSession(ISecureSession** session) override;

private:
    class Session;

    const vek::objptr_t<vek::IServiceLocator> m_locator;
    const vek::objptr_t<vek::ITracer> m_tracer;
    const vek::objptr_t<vek::remoting::ITlsPskCallback> m_callback;
    const bool m_verifyPeer = false;
    const crypto::CryptoSslLoader::Reference m_crypto;
    const crypto::SslContextPtr m_context;
};

}  // namespace wirehub::secure
