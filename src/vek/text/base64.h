#pragma once

#include <vek/containers.h>
#include <vek/secret.h>

#include "vek/error/exception.h"

namespace vek::text {

class bad_base64_character_exception : public exception {
public:
    explicit bad_base64_character_exception(SourceLocation where = SourceLocation::current())
        : exception("Invalid base64 character encountered", where) {}
};

struct Base64Leniency {
    bool optionalPadding = false;  ///< Padding may be missing, and "=" is skipped wherever it stands.
    bool skipForeign = false;      ///< Characters outside the alphabet are skipped.
};

/// The alphabet of RFC 4648, with padding.
string_t EncodeBase64(bytes_view_t bytes);
CompactString EncodeSecretBase64(bytes_view_t bytes);

/// Throws bad_base64_character_exception, or std::out_of_range for a text that ends early or goes on after its padding.
bytes_t DecodeBase64(string_view_t text, Base64Leniency leniency = {});

}  // namespace vek::text
