#pragma once

#include <vek/containers.h>

#include "crypto/handles.h"

namespace wirehub::crypto {

/// The password callback for PEM text. Without one, OpenSSL asks at the terminal.
int RefusePassword(char* buffer, int size, int writing, void* context);

/// The first private key of a PEM text; null when there is none or it is encrypted.
KeyPtr ReadPemPrivateKey(vek::string_view_t pem);

/// The name of one of OpenSSL's EVP_PKEY_ types, or "unknown".
vek::string_view_t PkeyTypeName(int type) noexcept;

/// Copies that hold the public half only.
RsaPtr DupRsaPublicKey(const RSA* key);
DsaPtr DupDsaPublicKey(const DSA* key);

}  // namespace wirehub::crypto
