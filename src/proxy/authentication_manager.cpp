#include "proxy/authentication_manager.h"

#include <algorithm>
#include <vector>

#include "proxy/proxy_records.h"
#include "proxy/trace_tags.h"
#include "vek/error/guard.h"
#include "vek/sync/event.h"

namespace wirehub::proxy {
namespace {

enum class State { kNew, kActive, kFinished, kCancelled };

const char* StateName(State state) noexcept {
    constexpr const char* kNames[] = {"New", "Active", "Finished", "Cancelled"};
    return kNames[static_cast<int>(state)];
}

bool IsSamePrompt(const ProxySettings& left, const ProxySettings& right) noexcept {
    return left.address == right.address && left.port == right.port && left.type == right.type &&
           left.credentials.kind == right.credentials.kind;
}

}  // namespace

/// The manager's lock guards whatever is not constant.
struct AuthenticationRequestManager::OutgoingRequest {
    OutgoingRequest(std::shared_ptr<AuthenticationRequestManager> manager, IProxyAuthenticationAsyncCallback* prompt,
                    const ProxySettings& proxy)
        : manager(std::move(manager)), prompt(prompt), proxy(proxy) {
        VEK_TRACE_DEBUG(Tracer()) << kProviderTag << "OutgoingRequest " << this << " {";
    }

    ~OutgoingRequest() { VEK_TRACE_DEBUG(Tracer()) << kProviderTag << "~OutgoingRequest " << this << " }"; }

    vek::ITracer* Tracer() const noexcept { return manager->m_tracer.get(); }
    bool IsOpen() const noexcept { return state == State::kNew || state == State::kActive; }

    const std::shared_ptr<AuthenticationRequestManager> manager;
    const vek::objptr_t<IProxyAuthenticationAsyncCallback> prompt;
    const ProxySettings proxy;
    State state = State::kNew;

    /// The prompt is being called and has not yet said whether it has a controller.
    bool starting = false;
    vek::objptr_t<IPromptTaskController> controller;
    std::vector<vek::objptr_t<IncomingRequest>> incoming;
};

class AuthenticationRequestManager::IncomingRequest final : public vek::Implements<vek::IRequestController> {
public:
    IncomingRequest(OutgoingPtr outgoing, IProxyAuthenticationCompletion* completion)
        : m_outgoing(std::move(outgoing)), m_completion(completion) {
        VEK_TRACE_INFO(Tracer()) << kProviderTag << "IncomingRequest " << this << " { outgoing - " << m_outgoing.get();
    }

    ~IncomingRequest() override {
        VEK_TRACE_DEBUG(Tracer()) << kProviderTag << "~IncomingRequest " << this << " } finished outgoing - "
                                  << m_outgoing.get();
    }

    vek::result_t Wait() override { return m_done.Wait(); }
    vek::result_t TimedWait(std::uint32_t milliseconds) override { return m_done.Wait(milliseconds); }

    vek::result_t Cancel() override {
        VEK_TRACE_DEBUG(Tracer()) << kProviderTag << "IncomingRequest -> Cancel " << this;
        const vek::objptr_t<IncomingRequest> self = this;  // The completion may release the caller's handle.
        return vek::Guard(Tracer(), kProviderTag,
                          [&] { m_outgoing->manager->CancelIncomingRequest(*this, m_outgoing); });
    }

    /// Called once, by whoever took the request out of its outgoing request's list.
    void Complete(vek::result_t result, const ProxySettings& proxy = {}) {
        vek::Guard(Tracer(), kProviderTag, [&] {
            const auto completion = std::move(m_completion);
            if (vek::Failed(result)) {
                VEK_TRACE_DEBUG(Tracer()) << kProviderTag << "IncomingRequest " << this << " <-CompleteError "
                                          << vek::trace::ResultCodeText{result};
                return completion->CompleteError(result);
            }
            VEK_TRACE_DEBUG(Tracer()) << kProviderTag << "IncomingRequest " << this << " <-CompleteSuccess " << &proxy;
            return completion->CompleteSuccess(proxy);
        });
        m_done.Set();
    }

private:
    vek::ITracer* Tracer() const noexcept { return m_outgoing->Tracer(); }

    const OutgoingPtr m_outgoing;
    vek::objptr_t<IProxyAuthenticationCompletion> m_completion;
    vek::Event m_done;
};

/// What a prompt answers through. It does not keep the request alive.
class AuthenticationRequestManager::OutgoingRequestCallbackProxy final
    : public vek::Implements<IProxyAuthenticationCompletion> {
public:
    explicit OutgoingRequestCallbackProxy(const OutgoingPtr& request) : m_request(request) {}

    vek::result_t CompleteSuccess(const ProxySettings& proxy) override {
        const OutgoingPtr request = m_request.lock();
        if (!request)
            return vek::kInvalidState;
        VEK_TRACE_INFO(request->Tracer())
            << kProviderTag << "OutgoingRequest " << request.get() << " <-CompleteSuccess " << proxy;
        return vek::Guard(request->Tracer(), kProviderTag, [&] { request->manager->CompleteSuccess(request, proxy); });
    }

    vek::result_t CompleteError(vek::result_t result) override {
        const OutgoingPtr request = m_request.lock();
        if (!request)
            return vek::kInvalidState;
        VEK_TRACE_INFO(request->Tracer()) << kProviderTag << "OutgoingRequest " << request.get() << " <-CompleteError "
                                          << vek::trace::ResultCodeText{result};
        const vek::result_t failure = vek::Failed(result) ? result : vek::kUnexpected;
        return vek::Guard(request->Tracer(), kProviderTag, [&] { request->manager->Complete(request, failure); });
    }

private:
    const std::weak_ptr<OutgoingRequest> m_request;
};

AuthenticationRequestManager::AuthenticationRequestManager(vek::ITracer* tracer, AnswerHandler onAnswer)
    : m_tracer(tracer), m_onAnswer(std::move(onAnswer)) {}

AuthenticationRequestManager::~AuthenticationRequestManager() {
    VEK_TRACE_DEBUG(m_tracer) << kProviderTag << "~AuthenticationRequestManager ";
}

vek::objptr_t<vek::IRequestController> AuthenticationRequestManager::AddRequest(
    IProxyAuthenticationAsyncCallback* prompt, const ProxySettings& proxy, IProxyAuthenticationCompletion* completion) {
    std::unique_lock lock(m_mutex);
    auto request = std::ranges::find_if(
        m_outgoing, [&](const OutgoingPtr& other) { return other->IsOpen() && IsSamePrompt(other->proxy, proxy); });
    if (request == m_outgoing.end())
        request = m_outgoing.insert(request, std::make_shared<OutgoingRequest>(shared_from_this(), prompt, proxy));
    const auto incoming = vek::MakeObject<IncomingRequest>(*request, completion);
    (*request)->incoming.push_back(incoming);
    lock.unlock();

    StartNext();
    return incoming;
}

void AuthenticationRequestManager::CancelAllAndWait() {
    VEK_TRACE_INFO(m_tracer) << kProviderTag << " CancelAllAndWait ";
    {
        const std::lock_guard answerLock(m_answerMutex);
        m_onAnswer = nullptr;
    }
    std::unique_lock lock(m_mutex);
    m_stopped = true;
    while (!m_outgoing.empty()) {
        const OutgoingPtr request = m_outgoing.front();
        VEK_TRACE_INFO(m_tracer) << kProviderTag << " Found outgoing request " << request.get() << " of state "
                                 << StateName(request->state);
        for (const auto& incoming : request->incoming)
            VEK_TRACE_INFO(m_tracer) << kProviderTag << "Waiting for incoming request " << incoming.get();
        auto controller = std::move(request->controller);
        lock.unlock();

        if (controller) {
            VEK_TRACE_INFO(m_tracer) << kProviderTag << "Cancelling outgoing request";
            controller->Cancel();
            controller.reset();
        }
        // A prompt that is queued, or that cannot be cancelled, would never answer.
        Complete(request, vek::kOperationCancelled);
        lock.lock();
    }
}

void AuthenticationRequestManager::StartNext() {
    std::unique_lock lock(m_mutex);
    if (m_stopped || m_outgoing.empty() || m_outgoing.front()->state != State::kNew)
        return;
    const OutgoingPtr request = m_outgoing.front();
    request->state = State::kActive;
    request->starting = true;
    lock.unlock();
    Prompt(request);
}

void AuthenticationRequestManager::Prompt(const OutgoingPtr& request) {
    vek::objptr_t<IPromptTaskController> controller;
    const vek::result_t result = vek::Guard(m_tracer, kProviderTag, [&] {
        const auto completion = vek::MakeObject<OutgoingRequestCallbackProxy>(request);
        return request->prompt->PromptAuthentication(0, request->proxy, completion.get(), controller.put());
    });
    if (vek::Failed(result))
        return Complete(request, result);

    std::unique_lock lock(m_mutex);
    request->starting = false;
    const bool unwanted = request->state == State::kCancelled || m_stopped;
    if (request->state == State::kFinished && !unwanted)
        return;
    request->controller = std::move(controller);
    lock.unlock();
    if (unwanted)
        CancelPrompt(request);
}

void AuthenticationRequestManager::CompleteSuccess(const OutgoingPtr& request, const ProxySettings& proxy) {
    std::unique_lock lock(m_mutex);
    const bool late = request->state == State::kFinished;
    lock.unlock();

    ProxySettings answer;
    const vek::result_t result = vek::Guard(m_tracer, kProviderTag, [&] {
        const std::lock_guard answerLock(m_answerMutex);
        if (late || !m_onAnswer)
            return vek::kOperationCancelled;
        answer = proxy;
        m_onAnswer(answer);
        return vek::kOk;
    });
    Complete(request, result, answer);
}

void AuthenticationRequestManager::Complete(const OutgoingPtr& request, vek::result_t result,
                                            const ProxySettings& proxy) {
    std::unique_lock lock(m_mutex);
    if (request->state == State::kFinished) {
        VEK_TRACE_WARNING(m_tracer) << kProviderTag << "DetachOutgoingRequest: outgoing request finished already";
        return;
    }
    request->state = State::kFinished;
    m_outgoing.remove(request);
    const auto callers = std::exchange(request->incoming, {});
    const auto controller = std::move(request->controller);
    lock.unlock();

    for (const auto& caller : callers)
        caller->Complete(result, proxy);
    StartNext();
}

void AuthenticationRequestManager::CancelIncomingRequest(IncomingRequest& incoming, const OutgoingPtr& request) {
    VEK_TRACE_INFO(m_tracer) << kProviderTag << "CancelIncomingRequest " << &incoming << " for outgoing request "
                             << request.get();
    std::unique_lock lock(m_mutex);
    if (!request->IsOpen()) {
        VEK_TRACE_WARNING(m_tracer) << kProviderTag << "CancelIncomingRequest: outgoing request already have state "
                                    << StateName(request->state);
        return;
    }
    if (std::erase(request->incoming, &incoming) == 0) {
        VEK_TRACE_WARNING(m_tracer) << kProviderTag << "CancelIncomingRequest: incoming request finished already";
        return;
    }
    if (request->incoming.empty())
        request->state = State::kCancelled;
    const bool cancelNow = request->incoming.empty() && !request->starting;
    lock.unlock();

    incoming.Complete(vek::kOperationCancelled);
    if (cancelNow)
        CancelPrompt(request);
}

/// A prompt with a controller keeps its place until it answers; any other is given up, so that the queue moves on.
void AuthenticationRequestManager::CancelPrompt(const OutgoingPtr& request) {
    std::unique_lock lock(m_mutex);
    const auto controller = std::move(request->controller);
    lock.unlock();
    if (controller)
        controller->Cancel();
    else
        Complete(request, vek::kOperationCancelled);
}

}  // namespace wirehub::proxy
