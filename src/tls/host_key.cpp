/*
 * Makes OpenSSL keys that hold only a certificate's public half and leave signing to the host.
 * MakeHostKey picks a maker by key type; the maker copies the public key and uses Attachment to
 * tie on a method with its own hooks and a weak reference to the HostSigner. When OpenSSL signs,
 * the hook finds the signer through the key and calls SignWithHostKey, which collects the host's
 * answer in a SignCallback. Exceptions end in vek::Guard, since they may not pass through
 * OpenSSL's C code, and the hooks report failure by their return value.
 */
#include "tls/host_key.h"

#include <algorithm>
#include <mutex>

#include "crypto/keys.h"
#include "crypto/trace.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"

namespace wirehub::tls {
namespace {

constexpr int kHookFailed = -1;

using BigNumberPtr = platform::UniqueHandle<BIGNUM, BN_free>;
using DsaSignaturePtr = platform::UniqueHandle<DSA_SIG, DSA_SIG_free>;
using EcKeyPtr = platform::UniqueHandle<EC_KEY, EC_KEY_free>;

// Holds the answer to one sign request until TakeSignature fetches it. The mutex lets the host
// answer on another thread.
class SignCallback final : public vek::Implements<ISignCallback> {
public:
    explicit SignCallback(vek::ITracer* tracer) : m_tracer(tracer) {
        VEK_TRACE_DEBUG(m_tracer) << "SignCallback " << this;
    }

    vek::result_t OnSignCompleted(vek::bytes_view_t signature) override {
        VEK_TRACE_INFO(m_tracer) << "OnSignCompleted " << signature.size();
        const std::lock_guard lock(m_mutex);
        m_result = vek::Guard(m_tracer, [&] { m_signature = vek::ToBytes(signature); });
        return vek::kOk;
    }

    vek::result_t OnSignError(vek::result_t result) override {
        VEK_TRACE_INFO(m_tracer) << "OnSignError " << MakeHttpResultFormatter(result);
        const std::lock_guard lock(m_mutex);
        m_result = result;
        return vek::kOk;
    }

    vek::bytes_t TakeSignature() {
        const std::lock_guard lock(m_mutex);
        // Throws the host's error, or kNotInitialized when no answer ever came.
        VEK_CHECK_RESULT(m_result);
        return std::move(m_signature);
    }

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
    std::mutex m_mutex;
    vek::result_t m_result = vek::kNotInitialized;
    vek::bytes_t m_signature;
};

/// What a key of one type carries: the way to the signer, and its method. The key's finish hook frees it.
template <class Key, class Method, int IndexClass, auto GetData, auto SetData, auto SetMethod, auto FreeMethod>
class Attachment {
public:
    using MethodPtr = platform::UniqueHandle<Method, FreeMethod>;

    // Until the method is set, the unique_ptr owns the attachment. It lets go together with
    // SetMethod, because from then on the method's finish hook deletes it.
    static void Attach(Key* key, MethodPtr method, const std::weak_ptr<const HostSigner>& signer) {
        std::unique_ptr<Attachment> attachment(new Attachment);
        attachment->m_method = std::move(method);
        attachment->m_signer = signer;
        VEK_CHECK(SetData(key, Index(), attachment.get()) == 1);
        VEK_CHECK(SetMethod(key, attachment.release()->m_method.get()) == 1);
    }

    // Null when the key has no attachment or the HostSigner is gone. The shared_ptr keeps the
    // signer alive while the hook uses it.
    static std::shared_ptr<const HostSigner> SignerOf(Key* key) {
        const Attachment* attachment = Of(key);
        return attachment ? attachment->m_signer.lock() : nullptr;
    }

    // Deletes the method as well, through which OpenSSL makes this very call, so the key must not
    // be used after it.
    static int Finish(Key* key) {
        delete Of(key);
        return 1;
    }

private:
    static Attachment* Of(Key* key) { return static_cast<Attachment*>(GetData(key, Index())); }

    // Allotted once for each key type, on first use. No free function is registered, which leaves
    // the deletion to Finish.
    static int Index() {
        static const int index = CRYPTO_get_ex_new_index(IndexClass, 0, nullptr, nullptr, nullptr, nullptr);
        return index;
    }

    MethodPtr m_method;
    std::weak_ptr<const HostSigner> m_signer;
};

using RsaAttachment =
    Attachment<RSA, RSA_METHOD, CRYPTO_EX_INDEX_RSA, RSA_get_ex_data, RSA_set_ex_data, RSA_set_method, RSA_meth_free>;
using DsaAttachment =
    Attachment<DSA, DSA_METHOD, CRYPTO_EX_INDEX_DSA, DSA_get_ex_data, DSA_set_ex_data, DSA_set_method, DSA_meth_free>;
using EcAttachment = Attachment<EC_KEY, EC_KEY_METHOD, CRYPTO_EX_INDEX_EC_KEY, EC_KEY_get_ex_data, EC_KEY_set_ex_data,
                                EC_KEY_set_method, EC_KEY_METHOD_free>;

// `room` spans the longest signature of the key, 256 bytes for RSA of 2048 bits, and a longer
// answer fails instead of overrunning OpenSSL's buffer. `length` is written on success only.
int SignInto(const HostSigner* signer, const char* hook, KeyKind kind, vek::bytes_view_t digest,
             std::span<std::uint8_t> room, unsigned* length) noexcept {
    if (!signer)
        return kHookFailed;
    const vek::result_t result = vek::Guard(signer->tracer, [&] {
        VEK_TRACE_INFO(signer->tracer) << hook;
        const vek::bytes_t signature = signer->SignWithHostKey(kind, digest);
        VEK_REQUIRE(signature.size() <= room.size(), vek::kInvalidSize, "The signature is too long for the key");
        std::ranges::copy(signature, room.begin());
        *length = static_cast<unsigned>(signature.size());
        VEK_TRACE_INFO(signer->tracer) << hook << " signature " << signature.size();
    });
    return vek::Failed(result) ? kHookFailed : 1;
}

int OnRsaSign(int, const unsigned char* digest, unsigned size, unsigned char* signature, unsigned* length,
              const RSA* key) {
    // The temporary shared_ptr lives to the end of the whole expression, so the raw pointer stays
    // valid throughout SignInto.
    return SignInto(RsaAttachment::SignerOf(const_cast<RSA*>(key)).get(), "OnRsaSign", KeyKind::kRsa, {digest, size},
                    std::span(signature, RSA_size(key)), length);
}

// OpenSSL comes here when it has padded the data itself, as for RSA-PSS, and wants the bare
// private operation. The host is asked to sign digests only, so this fails.
int OnRsaPrivEnc(int, const unsigned char*, unsigned char*, RSA* key, int) {
    if (const auto signer = RsaAttachment::SignerOf(key))
        VEK_TRACE_INFO(signer->tracer) << "OnRsaPrivEnc";
    return kHookFailed;
}

// The answer goes to OpenSSL unchanged, so the host must give the DER form of an ECDSA signature.
// ECDSA_size is its upper bound: 72 bytes for P-256.
int OnEcSign(int, const unsigned char* digest, int size, unsigned char* signature, unsigned* length, const BIGNUM*,
             const BIGNUM*, EC_KEY* key) {
    return SignInto(EcAttachment::SignerOf(key).get(), "OnEcSign", KeyKind::kEc, vek::bytes_view_t(digest, size),
                    std::span(signature, ECDSA_size(key)), length);
}

DsaSignaturePtr SignWithDsa(const HostSigner& signer, vek::bytes_view_t digest, const DSA* key) {
    VEK_TRACE_INFO(signer.tracer) << "OnDsaSign";
    const vek::bytes_t halves = signer.SignWithHostKey(KeyKind::kDsa, digest);
    if (halves.empty())
        return nullptr;
    const int half = static_cast<int>(halves.size() / 2);
    BigNumberPtr s(BN_bin2bn(halves.data(), half, nullptr));
    BigNumberPtr r(BN_bin2bn(halves.data() + half, half, nullptr));
    DsaSignaturePtr signature(DSA_SIG_new());
    VEK_CHECK(r && s && signature);
    DSA_SIG_set0(signature.get(), r.release(), s.release());

    // OpenSSL encodes it, unchecked, into a buffer of the key's size.
    VEK_REQUIRE(i2d_DSA_SIG(signature.get(), nullptr) <= DSA_size(key), vek::kInvalidSize,
                "The signature is too long for the key");
    VEK_TRACE_INFO(signer.tracer) << "OnDsaSign signature " << half;
    return signature;
}

DSA_SIG* OnDsaSign(const unsigned char* digest, int size, DSA* key) {
    DsaSignaturePtr signature;
    // When the signer is gone or Guard catches a failure, `signature` stays null, which OpenSSL
    // takes for a failure. Otherwise OpenSSL owns what is returned.
    if (const auto signer = DsaAttachment::SignerOf(key))
        vek::Guard(signer->tracer, [&] { signature = SignWithDsa(*signer, vek::bytes_view_t(digest, size), key); });
    return signature.release();
}

template <class Owner>
crypto::KeyPtr Wrap(int type, Owner key) {
    crypto::KeyPtr wrapped(EVP_PKEY_new());
    // If this fails, `key` still owns the object and frees it, and with it the attachment.
    VEK_CHECK(wrapped && EVP_PKEY_assign(wrapped.get(), type, key.get()) == 1);
    static_cast<void>(key.release());  // `wrapped` owns it now.
    return wrapped;
}

// A new RSA_METHOD is empty, so the key can do only what is set here. The public copy gives
// RSA_size its value and lets OpenSSL match the key with the certificate.
crypto::KeyPtr MakeRsaKey(const RSA* publicKey, const std::shared_ptr<const HostSigner>& signer) {
    VEK_TRACE_INFO(signer->tracer) << "OnCallbackClientCertificate EVP_PKEY_RSA ";
    RsaAttachment::MethodPtr method(RSA_meth_new("INSTR ZMT RSA", 0));
    crypto::RsaPtr key = crypto::DupRsaPublicKey(publicKey);
    VEK_CHECK(key && method && RSA_meth_set_sign(method.get(), OnRsaSign) &&
              RSA_meth_set_finish(method.get(), RsaAttachment::Finish) &&
              RSA_meth_set_priv_enc(method.get(), OnRsaPrivEnc));
    RsaAttachment::Attach(key.get(), std::move(method), signer);
    return Wrap(EVP_PKEY_RSA, std::move(key));
}

crypto::KeyPtr MakeDsaKey(const DSA* publicKey, const std::shared_ptr<const HostSigner>& signer) {
    VEK_TRACE_INFO(signer->tracer) << "OnCallbackClientCertificate EVP_PKEY_DSA";
    DsaAttachment::MethodPtr method(DSA_meth_new("INSTR ZMT DSA", 0));
    crypto::DsaPtr key = crypto::DupDsaPublicKey(publicKey);
    VEK_CHECK(key && method && DSA_meth_set_sign(method.get(), OnDsaSign) &&
              DSA_meth_set_finish(method.get(), DsaAttachment::Finish));
    DsaAttachment::Attach(key.get(), std::move(method), signer);
    return Wrap(EVP_PKEY_DSA, std::move(key));
}

crypto::KeyPtr MakeEcKey(const EC_KEY* publicKey, const std::shared_ptr<const HostSigner>& signer) {
    VEK_TRACE_INFO(signer->tracer) << "OnCallbackClientCertificate EVP_PKEY_EC";
    EcKeyPtr key(EC_KEY_new());
    // Precedes Attach, because EC_KEY_copy also takes over the method of its source and would
    // displace the one attached.
    VEK_CHECK(key && publicKey && EC_KEY_copy(key.get(), publicKey));
    // Starts as a copy of the certificate key's method, so operations not replaced below still
    // work.
    EcAttachment::MethodPtr method(EC_KEY_METHOD_new(EC_KEY_get_method(publicKey)));
    VEK_CHECK(method);
    const auto finish = [](EC_KEY* finished) { EcAttachment::Finish(finished); };
    EC_KEY_METHOD_set_sign(method.get(), OnEcSign, nullptr, nullptr);
    EC_KEY_METHOD_set_init(method.get(), nullptr, finish, nullptr, nullptr, nullptr, nullptr);
    EcAttachment::Attach(key.get(), std::move(method), signer);
    return Wrap(EVP_PKEY_EC, std::move(key));
}

}  // namespace

// Blocks the calling thread, and so the handshake, until the host's operation is over.
vek::bytes_t HostSigner::SignWithHostKey(KeyKind kind, vek::bytes_view_t digest) const {
    const auto callback = vek::MakeObject<SignCallback>(tracer.get());
    VEK_TRACE_INFO(tracer) << "Sign request for " << certificate.get();
    vek::objptr_t<ISignOperation> operation;
    VEK_CHECK_RESULT(certificate->Sign(kind, digest, callback.get(), operation.put()));

    // A host that has answered already need not give an operation.
    if (operation) {
        // Registered for the wait only. It is destroyed before `operation`, which its callback
        // uses by reference.
        const vek::CancellationCallback cancellation(token, [&] {
            VEK_TRACE_INFO(tracer) << "Cancelling sign request for " << certificate.get() << " " << operation.get();
            vek::Guard(tracer, [&] { return operation->Cancel(); });
        });
        VEK_CHECK_RESULT(operation->Wait());
    }
    return callback->TakeSignature();
}

// Goes by the certificate's own key, which is only borrowed: each maker copies what it needs.
// Other types, such as Ed25519, throw kNotSupported.
crypto::KeyPtr MakeHostKey(const X509* certificate, const std::shared_ptr<const HostSigner>& signer) {
    const EVP_PKEY* publicKey = X509_get0_pubkey(certificate);
    VEK_CHECK(publicKey, "The client certificate has no key");
    switch (const int type = EVP_PKEY_get_base_id(publicKey)) {
    case EVP_PKEY_RSA:
        return MakeRsaKey(EVP_PKEY_get0_RSA(publicKey), signer);
    case EVP_PKEY_DSA:
        return MakeDsaKey(EVP_PKEY_get0_DSA(publicKey), signer);
    case EVP_PKEY_EC:
        return MakeEcKey(EVP_PKEY_get0_EC_KEY(publicKey), signer);
    default:
        VEK_TRACE_ERROR(signer->tracer) << "OnCallbackClientCertificate unsupported algorithm " << OBJ_nid2ln(type);
        VEK_THROW(vek::kNotSupported);
    }
}

}  // namespace wirehub::tls
