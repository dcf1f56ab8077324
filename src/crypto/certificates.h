#pragma once

#include <vek/containers.h>
#include <vek/tracer.h>

#include "crypto/handles.h"

namespace wirehub::ssl_helpers {

// Bytes that hold no certificate throw vek::kInvalidArgument.

/// The one certificate that `der` holds, with nothing after it.
crypto::X509Ptr ParseDerCertificate(vek::ITracer* tracer, vek::bytes_view_t der);

/// Appends every certificate of a PEM text.
void ReadPemCertificates(vek::ITracer* tracer, vek::bytes_view_t pem, crypto::SharedCertificates& certificates);

/// The first certificate of a PEM text.
crypto::X509Ptr ReadPemCertificate(vek::ITracer* tracer, vek::bytes_view_t pem);

/// Two lower-case digits for each byte.
vek::string_t ToHexString(vek::bytes_view_t bytes);

}  // namespace wirehub::ssl_helpers
