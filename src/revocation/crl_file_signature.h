#pragma once

#include <openssl/x509.h>
#include <vek/io.h>
#include <vek/tracer.h>

namespace wirehub::revocation {

/// Throws unless the DER list in `file` is signed with the key of `issuer`. It reads the list a piece at a time and
/// expands none of it: a list runs to hundreds of megabytes, and one that nobody signed must cost no more than one
/// piece of memory. Lists signed by EdDSA, which signs the whole message and is verified only whole, are left to the
/// check of the expanded list, and taken only while they are small.
void VerifyCrlFileSignature(vek::ITracer* tracer, vek::IIO* file, X509* issuer);

}  // namespace wirehub::revocation
