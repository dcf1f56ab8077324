/*
 * Seals secrets with AES-256-GCM, each into one buffer that carries its own nonce and tag. Both
 * directions go through Transform, which sets the cipher up and runs it, and Finish, which ends
 * it. The tag is fetched after Finish when encrypting, but has to be set before it when
 * decrypting. The key is shared by the whole process, so one instance can open what another has
 * sealed, and a later process cannot.
 */
#include "host/memory_cryptor.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <climits>

#include "platform/unique_handle.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/trace/prefixed_tracer.h"

namespace wirehub::host {
namespace {

// The encrypted form is the nonce, the tag and the cipher text.
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// A secret of 5 bytes is sealed as 12 + 16 + 5 = 33 bytes.
constexpr std::size_t kHeaderSize = kNonceSize + kTagSize;

using Key = std::array<std::uint8_t, 32>;
using Cipher = platform::UniqueHandle<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
// The numbers are the ones that EVP_CipherInit_ex expects for its direction, so they must not
// change.
enum class Direction { kDecrypt = 0, kEncrypt = 1 };

// getentropy refuses more than 256 bytes a call. The key takes 32 and a nonce 12.
void FillRandom(std::span<std::uint8_t> bytes) {
    VEK_REQUIRE(::getentropy(bytes.data(), bytes.size()) == 0, vek::LastErrorToResult());
}

const Key& ProcessKey() {
    // The first caller makes the key while other threads wait. If FillRandom throws, the static
    // stays unset and the next call tries again.
    static const Key key = [] {
        Key random;
        FillRandom(random);
        return random;
    }();
    return key;
}

/// Runs the cipher over `input`, and leaves the tag to the caller.
Cipher Transform(Direction direction, const std::uint8_t* nonce, vek::bytes_view_t input, void* output) {
    Cipher cipher(EVP_CIPHER_CTX_new());
    int length = 0;
    // The nonce length is not set, because 12 bytes is the default for GCM; another kNonceSize
    // would need a call for it. Empty input skips the update but still gets a tag, so an empty
    // secret is sealed as 28 bytes.
    VEK_REQUIRE(cipher &&
                    EVP_CipherInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, ProcessKey().data(), nonce,
                                      static_cast<int>(direction)) &&
                    (input.empty() || EVP_CipherUpdate(cipher.get(), static_cast<std::uint8_t*>(output), &length,
                                                       input.data(), static_cast<int>(input.size()))),
                vek::kUnexpected);
    return cipher;
}

// GCM has no padding and writes nothing at the end, so one spare byte is enough. When decrypting,
// this is the step that compares the tag, and false means that the bytes or the key differ.
bool Finish(const Cipher& cipher) {
    std::uint8_t nothing = 0;
    int length = 0;
    return EVP_CipherFinal_ex(cipher.get(), &nothing, &length) == 1;
}

/// An empty encrypted form stands for a secret that was never set.
template <class Secret>
vek::result_t DecryptInto(Secret& plain, vek::bytes_view_t encrypted) {
    constexpr std::size_t kUnitSize = sizeof(typename Secret::value_type);
    plain.clear();
    if (encrypted.empty())
        return vek::kOk;
    // The cipher takes its length as an int, hence INT_MAX. The rest must be whole characters:
    // with units of two bytes, 28 + 6 bytes give three characters and 28 + 5 are refused.
    if (encrypted.size() < kHeaderSize || encrypted.size() > INT_MAX ||
        (encrypted.size() - kHeaderSize) % kUnitSize != 0)
        return vek::kInvalidSize;
    return vek::Guard(vek::NullTracer(), [&] {
        // What the cipher puts out is unverified until Finish succeeds. It stays in a local until
        // then, so `plain` is left empty on failure.
        Secret candidate((encrypted.size() - kHeaderSize) / kUnitSize, 0);
        const Cipher cipher =
            Transform(Direction::kDecrypt, encrypted.data(), encrypted.subspan(kHeaderSize), candidate.data());
        // The control call takes a mutable pointer for every command, but only reads the tag here.
        auto* tag = const_cast<std::uint8_t*>(&encrypted[kNonceSize]);
        VEK_REQUIRE(EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) && Finish(cipher),
                    vek::kInvalidSignature);
        plain = std::move(candidate);
    });
}

}  // namespace

vek::result_t MemoryCryptor::Encrypt(vek::bytes_t& encrypted, vek::bytes_view_t plain) {
    return vek::Guard(vek::NullTracer(), [&] {
        VEK_REQUIRE(plain.size() <= INT_MAX, vek::kInvalidSize);
        vek::bytes_t sealed(kHeaderSize + plain.size(), encrypted.get_allocator());
        // Each call draws a new nonce, since GCM loses its protection when a nonce repeats under
        // the same key. Equal secrets therefore have different encrypted forms.
        FillRandom(std::span(sealed).first(kNonceSize));
        const Cipher cipher = Transform(Direction::kEncrypt, sealed.data(), plain, sealed.data() + kHeaderSize);
        // The tag exists only once Finish has run, so the order of these two calls matters.
        VEK_REQUIRE(
            Finish(cipher) && EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, &sealed[kNonceSize]),
            vek::kUnexpected);
        // Assigned last, so a failure leaves the caller's old bytes in place.
        encrypted = std::move(sealed);
    });
}

vek::result_t MemoryCryptor::DecryptBytes(vek::SecretBytes& plain, vek::bytes_view_t encrypted) {
    return DecryptInto(plain, encrypted);
}

vek::result_t MemoryCryptor::DecryptNarrow(vek::CompactString& plain, vek::bytes_view_t encrypted) {
    return DecryptInto(plain, encrypted);
}

vek::result_t MemoryCryptor::Decrypt(vek::CompactString16& plain, vek::bytes_view_t encrypted) {
    return DecryptInto(plain, encrypted);
}

vek::result_t MemoryCryptor::DecryptMemory(vek::bytes_view_t encrypted, vek::SecretBytes& plain) {
    return DecryptInto(plain, encrypted);
}

// Encrypted forms of one secret differ by their nonces, so the plain bytes are compared. A form
// that cannot be decrypted equals nothing, not even itself, while an empty form equals a sealed
// empty secret. CRYPTO_memcmp takes the same time wherever the first difference lies.
bool MemoryCryptor::Compare(vek::bytes_view_t left, vek::bytes_view_t right) {
    vek::SecretBytes first;
    vek::SecretBytes second;
    return vek::Succeeded(DecryptInto(first, left)) && vek::Succeeded(DecryptInto(second, right)) &&
           first.size() == second.size() && CRYPTO_memcmp(first.data(), second.data(), first.size()) == 0;
}

}  // namespace wirehub::host
