#pragma once

#include <vek/containers.h>
#include <vek/object.h>
#include <vek/secret.h>

namespace vek {

/// Protects secrets while they rest in memory. Only the cryptor can read the encrypted form. Called from any thread.
struct IMemoryCryptor : Interface<0x009eafab> {
    /// Text is passed as its code units, without a terminator.
    virtual result_t Encrypt(bytes_t& encrypted, bytes_view_t plain) = 0;
    virtual result_t DecryptBytes(SecretBytes& plain, bytes_view_t encrypted) = 0;
    virtual result_t Reserved3() { return kNotImplemented; }
    virtual result_t Reserved4() { return kNotImplemented; }

    /// Decrypts what was encrypted as narrow text.
    virtual result_t DecryptNarrow(CompactString& plain, bytes_view_t encrypted) = 0;

    /// Decrypts what was encrypted as wide text.
    virtual result_t Decrypt(CompactString16& plain, bytes_view_t encrypted) = 0;

    /// Whether two encrypted buffers hold the same secret.
    virtual bool Compare(bytes_view_t left, bytes_view_t right) = 0;
    virtual result_t DecryptMemory(bytes_view_t encrypted, SecretBytes& plain) = 0;
};

}  // namespace vek
