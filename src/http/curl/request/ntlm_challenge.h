#pragma once

#include <vek/containers.h>

namespace wirehub::http_client {

/// Whether libcurl 7.88 answers the NTLM challenge `token`, the Base64 text after "NTLM " in a server's or a proxy's
/// demand for a login, with NTLMv2. It does so only when the challenge offers extended session security, whatever it
/// says of target information; otherwise its answer holds NTLMv1 and LM responses to a challenge of the peer's
/// choosing, from which whoever sent it recovers the password's hash. A challenge must also ask for target
/// information, as every server that speaks NTLMv2 does, but no more of it than libcurl's answer has room for; a token
/// that is no challenge at all gets no for an answer too.
bool IsAnsweredWithNtlmV2(vek::string_view_t token) noexcept;

}  // namespace wirehub::http_client
