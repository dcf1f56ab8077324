#pragma once

#include <vek/implements.h>
#include <vek/memory_cryptor.h>

namespace wirehub::host {

/// AES-256-GCM under a random key that never leaves the process. Bytes that were altered are kInvalidSignature.
class MemoryCryptor final : public vek::Implements<vek::IMemoryCryptor> {
public:
    vek::result_t Encrypt(vek::bytes_t& encrypted, vek::bytes_view_t plain) override;
    vek::result_t DecryptBytes(vek::SecretBytes& plain, vek::bytes_view_t encrypted) override;
    vek::result_t DecryptNarrow(vek::CompactString& plain, vek::bytes_view_t encrypted) override;
    vek::result_t Decrypt(vek::CompactString16& plain, vek::bytes_view_t encrypted) override;
    bool Compare(vek::bytes_view_t left, vek::bytes_view_t right) override;
    vek::result_t DecryptMemory(vek::bytes_view_t encrypted, vek::SecretBytes& plain) override;
};

}  // namespace wirehub::host
