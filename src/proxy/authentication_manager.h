#pragma once

#include <vek/request_controller.h>
#include <vek/tracer.h>
#include <wirehub/proxy_prompt.h>

#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace wirehub::proxy {

/// The queue of credential prompts: equal requests share a prompt, and the user sees one prompt at a time.
///
/// An incoming request is one caller; an outgoing request is one prompt. Handles and prompts may outlive the provider,
/// so they share the manager. Safe from any thread; callers and prompts are called outside the lock.
class AuthenticationRequestManager : public std::enable_shared_from_this<AuthenticationRequestManager> {
public:
    /// Sees each answer of a prompt before the callers do, and may change it.
    using AnswerHandler = std::function<void(ProxySettings&)>;

    AuthenticationRequestManager(vek::ITracer* tracer, AnswerHandler onAnswer);
    ~AuthenticationRequestManager();

    vek::objptr_t<vek::IRequestController> AddRequest(IProxyAuthenticationAsyncCallback* prompt,
                                                      const ProxySettings& proxy,
                                                      IProxyAuthenticationCompletion* completion);

    /// Cancels the prompt and completes every caller. Afterwards no prompt starts and the handler is not called.
    void CancelAllAndWait();

private:
    class IncomingRequest;
    struct OutgoingRequest;
    class OutgoingRequestCallbackProxy;
    using OutgoingPtr = std::shared_ptr<OutgoingRequest>;

    void StartNext();
    void Prompt(const OutgoingPtr& request);
    void CompleteSuccess(const OutgoingPtr& request, const ProxySettings& proxy);
    void Complete(const OutgoingPtr& request, vek::result_t result, const ProxySettings& proxy = {});
    void CancelIncomingRequest(IncomingRequest& incoming, const OutgoingPtr& request);
    void CancelPrompt(const OutgoingPtr& request);

    const vek::objptr_t<vek::ITracer> m_tracer;

    std::mutex m_answerMutex;
    AnswerHandler m_onAnswer;

    std::mutex m_mutex;
    std::list<OutgoingPtr> m_outgoing;  ///< Only the first one is ever past kNew.
    bool m_stopped = false;
};

}  // namespace wirehub::proxy
