#pragma once

#include "revocation_check/check_context.h"
#include "vek/trace/stream.h"

namespace wirehub::revocation {

enum class CheckType : std::uint32_t { kCheckingOscp = 0, kCheckingCrls = 1, kCheckingOscpStatus = 2 };

/// Where a check of the curl-based facade stands, and the latest answer that it has had.
struct WalkState {
    std::size_t certificate = 0;
    std::size_t ocspUrl = 0;
    std::size_t crlUrl = 0;
    CheckType type = CheckType::kCheckingOscp;
    std::optional<Outcome> answer;
};

vek::trace::Stream& operator<<(vek::trace::Stream& stream, const WalkState& state);

/// The order of the questions: the staple, then each certificate from the root's down to the server's.
///
/// A failed URL leaves the question to the next, and the last OCSP responder leaves it to the CRLs. Any answer but Good
/// ends the walk, as does a failed staple.
class ChainWalk {
public:
    ChainWalk(vek::ITracer* tracer, const CertRevokeCheckContext& context);

    const WalkState& State() const noexcept { return m_state; }
    bool IsStaplingChecked() const noexcept { return m_staplingChecked; }

    /// The URL to ask now; null when this state has none.
    const vek::string_t* CurrentUrl() const noexcept;

    void Record(const Outcome& answer) noexcept { m_state.answer = answer; }

    /// Returns false at the end of the walk.
    bool Advance();

private:
    bool AdvanceAfterSuccess();
    bool AdvanceAfterFailure(vek::result_t result);

    vek::ITracer* const m_tracer;
    const CertRevokeCheckContext& m_context;
    WalkState m_state;
    bool m_staplingChecked = false;
};

}  // namespace wirehub::revocation
