/*
 * Produces the client's tokens for an NTLM or Negotiate exchange. The constructor acquires
 * credentials under the impersonated identity, FirstStepToken fixes the target name and starts the
 * security context, and SecondStepToken feeds the decoded challenge to that same context. Both
 * steps go through Step, and their checks of m_context enforce the order.
 */
#include "http/engine/auth/sspi_authorizer.h"

#include "vek/error/check.h"
#include "vek/text/base64.h"

namespace wirehub::http::engine {
namespace {

/// What a package says about credentials names their user, which no trace may.
sspi::Status WithoutDetail(const sspi::Status& status) noexcept {
    // Keeps the major code alone, so a failure can still be told apart by its number.
    return {status.major};
}

sspi::Credentials MakeNtlmCredentialsHandleInCurrentUser(vek::ITracer* tracer, const PlaintextAuth& login,
                                                         sspi::Package package) {
    sspi::Identity identity{.user = login.userName, .password = login.password};
    // "CORP\anna" gives the domain "CORP" and the user "anna". A name without a backslash stays
    // whole and sets no domain.
    if (const std::size_t separator = identity.user.find(u'\\'); separator != identity.user.npos) {
        identity.domain = identity.user.substr(0, separator);
        identity.user.remove_prefix(separator + 1);
    }
    const bool hasLogin = !login.userName.empty();
    if (hasLogin)
        VEK_TRACE_DEBUG(tracer) << "MakeNtlmCredentialsHandleInCurrentUser with creds";
    sspi::Credentials credentials;
    // A null identity selects the user the thread is acting as, which is why the constructor calls
    // this inside RunImpersonated.
    sspi::Check(WithoutDetail(credentials.AcquireOutbound(package, hasLogin ? &identity : nullptr)),
                "Can't make NTLM creds with result: ");
    return credentials;
}

/// Some peers put the text of an error where a token belongs.
vek::bytes_t DecodeChallenge(vek::string_view_t challenge) {
    // Both decoding errors become the exception that a failing package also raises, so callers
    // handle one type. Others, such as std::bad_alloc, pass through.
    try {
        return vek::text::DecodeBase64(challenge);
    } catch (const vek::text::bad_base64_character_exception&) {
    } catch (const std::out_of_range&) {
    }
    throw vek::CheckFailedException("The challenge is not Base64");
}

}  // namespace

SspiAuthorizer::SspiAuthorizer(vek::ITracer* tracer, const PlaintextAuth& login,
                               const ImpersonationHelper& impersonation, sspi::Package package)
    : m_package(package) {
    // Negotiate is looked up first, so that its absence is reported as kNotSupported and not as a
    // failed acquisition.
    VEK_REQUIRE(package != sspi::Package::kNegotiate || sspi::GetSecurityPackageInfo(package), vek::kNotSupported,
                "could not get auth info for negotiate auth");
    impersonation.RunImpersonated(
        [&] { m_credentials = MakeNtlmCredentialsHandleInCurrentUser(tracer, login, package); });
    VEK_CHECK(m_credentials, "Credentials handle is invalid. Can't create TwoStepAuthenticatorHelper");
}

vek::string_t SspiAuthorizer::FirstStepToken(vek::wstring_view_t service, vek::wstring_view_t host) {
    VEK_CHECK(!m_context, "First step of authentication was already called");
    // "HTTP" and "proxy1" give "HTTP/proxy1". The name is kept in a member because the second step
    // passes it again.
    if (!service.empty() || !host.empty())
        m_target.assign(service).append(u"/").append(host);
    // Empty input opens the exchange, and a wish to continue is normal here, since the peer's
    // challenge is still to come.
    return Step({}, "Can't do first step of authentication with result: ", true);
}

vek::string_t SspiAuthorizer::SecondStepToken(vek::string_view_t challenge) {
    VEK_CHECK(m_context, "First step should be successfull before second step of authentication");
    // Negotiate would still like to see the server's last word, which comes with the response and is not needed.
    return Step(DecodeChallenge(challenge),
                "Can't do second step of authentication with result: ", m_package == sspi::Package::kNegotiate);
}

vek::string_t SspiAuthorizer::Step(vek::bytes_view_t input, vek::string_view_t failure, bool mayContinue) {
    vek::bytes_t output;
    const sspi::Status status = m_context.Initiate(m_credentials, m_target, sspi::Protection::kNone, input, output);
    // Only a refusal of the credentials loses its detail; other failures keep theirs for
    // diagnosis.
    sspi::Check(status.CredentialsRefused() ? WithoutDetail(status) : status, failure);
    // In the second NTLM step a package that wants to continue would need a third token, which
    // this class never sends, so that counts as a failure.
    VEK_CHECK(mayContinue || !status.ContinueNeeded(), failure, status);
    return vek::text::EncodeBase64(output);
}

}  // namespace wirehub::http::engine
