/*
 * Interprets the two codes of a GSSAPI call: sorts the major one into failure, continuation or
 * refused credentials, writes both as text, and turns a failure into an exception.
 */
#include "sspi/gss.h"
#include "vek/trace/to_text.h"

namespace wirehub::sspi {
namespace {

void WriteText(vek::trace::Stream& stream, std::uint32_t code, int kind) noexcept {
    gss::Buffer text;
    OM_uint32 position = 0;
    // Without a text for the code nothing is written, and the hexadecimal major status still
    // stands.
    if (!gss::Call(gss_display_status, code, kind, GSS_C_NO_OID, &position, &text).Failed())
        stream << text.Text();
}

}  // namespace

bool Status::Failed() const noexcept {
    // GSS_ERROR sees only the upper half of the status; these two are flags in the lower half.
    return GSS_ERROR(major) || (major & (GSS_S_DUPLICATE_TOKEN | GSS_S_OLD_TOKEN));
}

bool Status::ContinueNeeded() const noexcept {
    return !Failed() && (major & GSS_S_CONTINUE_NEEDED);
}

bool Status::CredentialsRefused() const noexcept {
    // Routine errors are numbers in a field, not flags, hence the comparison by equality.
    const OM_uint32 error = GSS_ROUTINE_ERROR(major);
    return error == GSS_S_NO_CRED || error == GSS_S_DEFECTIVE_CREDENTIAL || error == GSS_S_CREDENTIALS_EXPIRED;
}

vek::trace::Stream& operator<<(vek::trace::Stream& stream, const Status& status) noexcept {
    WriteText(stream << vek::trace::Hex(status.major) << " (", status.major, GSS_C_GSS_CODE);
    if (status.minor != 0)
        WriteText(stream << ": ", status.minor, GSS_C_MECH_CODE);
    return stream << ')';
}

void Check(const Status& status, vek::string_view_t text, vek::SourceLocation where) {
    if (!status.Failed())
        return;
    vek::CheckFailedException failure(vek::trace::ToText(text, "SECURITY_STATUS: ", status), where);
    failure.SetOsResult(status.CredentialsRefused() ? vek::OsResult::kAccessDenied : vek::OsResult::kGeneralFailure);
    throw failure;
}

}  // namespace wirehub::sspi
