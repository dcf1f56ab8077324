/*
 * Creates the server logic, client session or settings hasher that a caller asks for. The type of
 * the settings record selects the class: MakeIf is tried for one type after another until one
 * fits. Guards turn exceptions into result codes at the interface.
 */
#include "secure/secure_logic_factory.h"

#include "secure/psk_session.h"
#include "secure/settings_hasher.h"
#include "secure/sspi_session.h"
#include "secure/tls_server_logic.h"
#include "vek/object/factory.h"

namespace wirehub::secure {

using namespace vek::remoting;

/// Makes the object that a settings record asks for, on the process heap.
class SecureLogicFactory final : public vek::Implements<ISecureLogicFactory, ISecureSettingsHasherFactory> {
public:
    explicit SecureLogicFactory(vek::IServiceLocator* locator) : m_host(locator) {}

    // Safe to repeat, since OpenSSL ignores an initialisation that has already been done.
    vek::result_t Init() { return OPENSSL_init_ssl(0, nullptr) == 1 ? vek::kOk : vek::kNotReady; }

    vek::result_t CreateServerLogic(const vek::RecordRef& settings, ISecureServerLogic** logic) override {
        return vek::Guard(m_host.Tracer(), [&] {
            VEK_CHECK(settings.record);
            VEK_CHECK(logic);
            // The || stops at the first match, so one object at most is made. Certificate and
            // pre-shared key settings both lead to TlsServerLogic, which is built from either
            // record.
            const bool made = MakeIf<SspiServerSecurity, SspiServerLogic>(settings, logic) ||
                              MakeIf<TlsServerSecurity, TlsServerLogic>(settings, logic) ||
                              MakeIf<TlsPskServerSecurity, TlsServerLogic>(settings, logic);
            VEK_CHECK(made, "unknown type of server settings ", vek::trace::Hex(settings.serid));
        });
    }

    vek::result_t CreateClientSession(const vek::RecordRef& settings, ISecureSession** session) override {
        return vek::Guard(m_host.Tracer(), [&] {
            VEK_CHECK(settings.record);
            VEK_CHECK(session);
            const bool made = MakeIf<SspiClientSecurity, SspiSecureSession>(settings, session) ||
                              MakeIf<TlsClientSecurity, TlsClientSession>(settings, session) ||
                              MakeIf<TlsPskClientSecurity, TlsPskClientSession>(settings, session);
            // Reached with false only if no type matched; the output is then untouched. A session
            // that cannot be built throws out of MakeIf instead.
            VEK_CHECK(made, "unknown type of client settings ", vek::trace::Hex(settings.serid));
        });
    }

    // Takes no settings, unlike the other two, so there is no record to match.
    vek::result_t CreateSettingsHasher(ISecureSettingsHasher** hasher) override {
        return vek::Guard(m_host.Tracer(), [&] {
            VEK_CHECK(hasher);
            *hasher = vek::MakeObject<SecureSettingsHasher>(m_host.Locator()).detach();
        });
    }

private:
    /// Makes a `T` when the record is a `Settings`.
    template <class Settings, class T, class I>
    bool MakeIf(const vek::RecordRef& settings, I** out) const {
        const auto* record = settings.As<Settings>();
        // The reference is detached into the output, and the caller has to release it.
        if (record)
            *out = vek::MakeObject<T>(m_host.Locator(), *record).detach();
        // Tells whether the type matched, which is what the || chains of the callers depend on.
        return record != nullptr;
    }

    const vek::ServiceLocatorHolder m_host;
    // Held as a member so that the reference lasts as long as the factory, and already exists when
    // Init calls into OpenSSL.
    const crypto::CryptoSslLoader::Reference m_crypto;
};

vek::result_t GetObjectFactory(vek::IServiceLocator* locator, vek::clsid_t classId, vek::IObjectFactory** out) {
    // A further class needs an entry of its own here to be found by its identifier.
    static constexpr vek::FactoryEntry kFactories[] = {
        {kSecureLogicFactoryClassId, vek::ObjectFactory<SecureLogicFactory>::Get},
    };
    return vek::FindObjectFactory(kFactories, locator, classId, out);
}

}  // namespace wirehub::secure
