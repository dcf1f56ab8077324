/*
 * Finds the proxies for a URL from the user's settings, a PAC script or WPAD, and reports them to
 * a callback. Detect works out the manual proxy first, then answers with it directly or keeps it
 * as the fallback of an automatic query, which GetProxyForUrl runs through a resolver object or in
 * the calling thread, depending on the system version. Each query works on a session, which
 * bundles the service, a cancellation source and the WPAD suspension flag, and which ResetSession
 * replaces as a whole. m_mutex guards the session pointer, the running operations and the worker
 * threads; CancelAll ends them for good.
 */
#include "proxy/winhttp_detector.h"

#include "proxy/async_resolver.h"
#include "proxy/proxy_text.h"
#include "proxy/trace_tags.h"
#include "vek/error/check.h"
#include "vek/network/mask_url.h"
#include "vek/system/version.h"
#include "vek/text/utf.h"

namespace wirehub::proxy {
namespace {

using vek::network::MaskUrl;
using vek::trace::ResultCodeText;

/// The feature level, 6.2, from which on queries are asynchronous.
constexpr std::uint32_t kAsynchronousSince = 6 << 24 | 2 << 16;
// The limit is exclusive: a failure after exactly 3000 ms does not count as slow.
constexpr Milliseconds kSlowWpad{3000};

// Takes both a long wait and one of two errors. A login failure after 5 seconds is no time-out,
// nor is a failed autodetection after 1 second.
bool IsWpadTimeout(Milliseconds duration, AutoProxyError error) noexcept {
    return duration > kSlowWpad &&
           (error == AutoProxyError::kAutodetectionFailed || error == AutoProxyError::kUnableToDownloadScript);
}

// Lets the trace tell a setting that is absent from one that is empty. The view points into the
// optional, which must outlive it.
vek::wstring_view_t OrNull(const std::optional<vek::wstring_t>& text) noexcept {
    return text ? vek::wstring_view_t(*text) : u"(null)";
}

/// A blocking query answers with a proxy list, which has no way to say "direct" but to end.
vek::wstring_t ToProxyListText(const std::vector<AutoProxyEntry>& entries) {
    vek::string_t text;
    for (const AutoProxyEntry& entry : entries) {
        if (entry.scheme == ProxyScheme::kDirect)
            break;
        if (entry.IsHttpProxy())
            text += vek::trace::ToText(text.empty() ? "" : ";", "http://", entry.host, ':', entry.port);
    }
    return vek::text::ToWide(text);
}

/// Turns a failed PAC or WPAD query into the user's manual proxy, when there is one.
class WpadDetectCallback final : public vek::Implements<IProxyDetectCallback> {
public:
    WpadDetectCallback(vek::ITracer* tracer, IProxyDetectCallback* callback, ProxyList fallback)
        : m_tracer(tracer), m_callback(callback), m_fallback(std::move(fallback)) {}

    vek::result_t OnProxyDetectRequestFailed(vek::result_t result) override {
        VEK_TRACE_INFO(m_tracer) << kDetectorTag << "::Wpad detection error " << ResultCodeText{result};
        // The fallback applies whatever the error code is. It is empty when the settings name no
        // proxy for the URL or the URL is bypassed, and then the failure goes through unchanged.
        if (m_fallback.empty())
            return m_callback->OnProxyDetectRequestFailed(result);
        VEK_TRACE_INFO(m_tracer) << kDetectorTag << "::Return default ie proxy " << m_fallback[0].address << ": "
                                 << m_fallback[0].port;
        return m_callback->OnProxyDetectRequestSucceeded(m_fallback);
    }

    vek::result_t OnProxyDetectRequestSucceeded(const ProxyList& proxies) override {
        VEK_TRACE_INFO(m_tracer) << kDetectorTag << "::Wpad proxy request succeeded";
        // An empty list passes as it is: the query succeeded and said "direct", which the manual
        // proxy must not override.
        return m_callback->OnProxyDetectRequestSucceeded(proxies);
    }

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
    const vek::objptr_t<IProxyDetectCallback> m_callback;
    const ProxyList m_fallback;
};

/// The proxy with the login that the settings give it, if any: the one chosen for the URL's scheme.
ProxySettings WithLogin(ProxySettings proxy, const InternetSettings& settings, vek::wstring_view_t url) {
    // An empty address stands for "no proxy" throughout this class, so it gets no login.
    if (!proxy.address.empty())
        proxy.credentials = url.starts_with(u"https://") ? settings.httpsLogin : settings.httpLogin;
    return proxy;
}

vek::trace::Stream& operator<<(vek::trace::Stream& stream, const WinHttpDetector& detector) noexcept {
    return stream << kDetectorTag << "WinHttpDetector " << &detector;
}

}  // namespace

// MakeSession reads m_tracer, m_system and m_cancellation, so the class must declare these before
// m_session. The system version is read once here, which settles for the object whether its
// queries are asynchronous.
WinHttpDetector::WinHttpDetector(vek::ITracer* tracer, ProxySystem system)
    : m_tracer(tracer),
      m_system(std::move(system)),
      m_asynchronous(vek::system::GetWindowsVersion() >= kAsynchronousSince),
      m_session(MakeSession()) {
    VEK_TRACE_DEBUG(m_tracer) << *this;
}

WinHttpDetector::~WinHttpDetector() {
    // After an earlier CancelAll there is nothing left to end, since AddCancellable and
    // StartThread refuse newcomers from then on.
    if (!m_cancellation.IsCancellationRequested())
        CancelAll();
}

// When no asynchronous query is started, the callback is called before this returns, in the
// calling thread, and the returned request is null. A request that is not null is a running query
// that can be cancelled.
WinHttpDetector::Request WinHttpDetector::Detect(const vek::wstring_t& url, bool useIeSettings,
                                                 IProxyDetectCallback* callback) {
    VEK_TRACE_DEBUG(m_tracer) << *this << " Detect settings for " << url << "; useIeSettings " << useIeSettings
                              << " callback " << callback;
    if (m_cancellation.IsCancellationRequested()) {
        VEK_TRACE_INFO(m_tracer) << kDetectorTag << "Detect::Cancelled";
        callback->OnProxyDetectRequestFailed(vek::kOperationCancelled);
        return nullptr;
    }

    // Without the user's settings, the query is WPAD with no manual proxy to fall back on.
    InternetSettings settings{.autoDetect = true};
    ProxyList manual;
    if (useIeSettings) {
        settings = m_system.readSettings();
        if (ProxySettings proxy = FindDefaultProxy(settings, url); !proxy.address.empty())
            manual.push_back(std::move(proxy));
    }
    // An absent script URL and an empty one are treated alike.
    const vek::wstring_t pacUrl = settings.autoConfigUrl.value_or(u"");
    if (settings.autoDetect || !pacUrl.empty()) {
        const auto wrapper = vek::MakeObject<WpadDetectCallback>(m_tracer.get(), callback, std::move(manual));
        // Autodetection goes before a script URL: with both set, the URL is not queried, and a
        // failure leads to the manual proxy.
        return settings.autoDetect ? DetectWpad(url, wrapper.get()) : DetectCustomPac(url, pacUrl, wrapper.get());
    }
    if (!manual.empty())
        VEK_TRACE_DEBUG(m_tracer) << kDetectorTag << "Using ie proxy " << manual[0].address;
    // With no automatic source, an empty list is still a success and means a direct connection.
    callback->OnProxyDetectRequestSucceeded(manual);
    return nullptr;
}

// Probes for WPAD in the calling thread and updates the suspension flag. Success clears it, a
// failure after more than 3 seconds sets it whatever the error, and a quick failure leaves it as
// it was. So a failure after 200 ms keeps a suspended session suspended.
void WinHttpDetector::UpdateWpadState() {
    // Held for the whole probe, so the result goes to the session that was probed even if
    // ResetSession replaces it meanwhile.
    const SessionPtr session = CurrentSession();
    const TimePoint start = Now();
    const AutoProxyError error = session->service->DetectAutoProxyConfigUrl(session->cancellation.GetToken());
    if (error == AutoProxyError::kSuccess) {
        session->wpadSuspended = false;
        VEK_TRACE_INFO(m_tracer) << kDetectorTag
                                 << "WinHttpDetectAutoProxyConfigUrl succeeded; WinHTTP WPAD autodetection enabled";
        return;
    }
    const Milliseconds duration = Elapsed(start, Now());
    if (duration > kSlowWpad)
        session->wpadSuspended = true;
    VEK_TRACE_ERROR(m_tracer) << kDetectorTag << "WinHttpDetectAutoProxyConfigUrl failed, last error is " << error
                              << ", duration is " << duration.count() << " ms, "
                              << (duration > kSlowWpad     ? "WinHTTP WPAD autodetection suspended"
                                  : session->wpadSuspended ? "suspention state 1"
                                                           : "suspention state 0");
}

void WinHttpDetector::ResetSession() {
    VEK_TRACE_DEBUG(m_tracer) << *this << " ResetSession started";
    // Made before the lock is taken, so that opening the service does not hold up other users of
    // the mutex.
    SessionPtr session = MakeSession();
    std::unique_lock lock(m_mutex);
    // A copy, unlike in CancelAll: the operations stay listed until RemoveCancellable takes them
    // out. The copy also keeps them alive through the loop below.
    const std::vector<Request> operations = m_operations;
    m_session.swap(session);
    lock.unlock();

    // After the swap this is the old session. Cancelling it also reaches a query that has taken
    // the session but is not in the list, such as a blocking one. The lock is already released,
    // because an operation that ends calls RemoveCancellable, which locks the same mutex.
    session->cancellation.RequestCancel();
    for (const Request& operation : operations) {
        VEK_TRACE_DEBUG(m_tracer) << *this << " Cancel for " << operation.get();
        operation->Cancel();
    }
    VEK_TRACE_DEBUG(m_tracer) << *this << " ResetSession ended";
}

void WinHttpDetector::CancelAll() {
    VEK_TRACE_DEBUG(m_tracer) << *this << " CancelAll started";
    // Must come before the lock. AddCancellable and StartThread test this flag under the mutex, so
    // whatever they let in before is in the lists taken below, and whatever comes after is
    // refused.
    m_cancellation.RequestCancel();
    std::unique_lock lock(m_mutex);
    // Emptying the member is harmless to an operation that removes itself later: RemoveCancellable
    // then finds nothing to erase.
    const std::vector<Request> operations = std::exchange(m_operations, {});
    std::list<Worker> workers = std::exchange(m_workers, {});
    lock.unlock();

    for (const Request& operation : operations) {
        VEK_TRACE_DEBUG(m_tracer) << *this << " CancelAndWait for " << operation.get();
        operation->Cancel();
        operation->Wait();
    }
    // Done outside the lock, as a query still running in a worker may need the mutex, for instance
    // in CurrentSession.
    workers.clear();
    VEK_TRACE_DEBUG(m_tracer) << *this << " CancelAll ended";
}

void WinHttpDetector::RemoveCancellable(vek::IRequestController* operation) {
    const std::lock_guard lock(m_mutex);
    VEK_TRACE_VERBOSE(m_tracer) << *this << " RemoveCancellable : " << operation;
    std::erase(m_operations, operation);
}

void WinHttpDetector::StartThread(std::function<void()> query) {
    const std::lock_guard lock(m_mutex);
    VEK_REQUIRE(!m_cancellation.IsCancellationRequested(), vek::kOperationCancelled);
    // Finished workers are cleared away whenever a new one starts. An entry without a joinable
    // thread is what remains when starting the thread below threw after the entry was added.
    m_workers.remove_if([](const Worker& worker) { return worker.done || !worker.thread.joinable(); });
    Worker& worker = m_workers.emplace_back();
    // The thread keeps a reference to its entry's flag, which works because the elements of a
    // std::list do not move. The flag is set as the last step, so a worker removed under the lock
    // no longer needs the mutex.
    worker.thread = vek::thread([query = std::move(query), &done = worker.done](const vek::CancellationToken&) {
        query();
        done = true;
    });
}

// Returns true if this failure suspended WPAD. kAutodetectionFailed after 3200 ms does so, but not
// after 900 ms, and a query with a script URL of its own does not at any duration.
bool WinHttpDetector::SuspendWpadIfSlow(const AutoProxyOptions& options, AutoProxyError error, Milliseconds duration) {
    if (!options.IsWpad() || !IsWpadTimeout(duration, error))
        return false;
    VEK_TRACE_ERROR(m_tracer) << kDetectorTag << "WinHTTP " << this << " WPAD autodetection suspended";
    CurrentSession()->wpadSuspended = true;
    return true;
}

WinHttpDetector::SessionPtr WinHttpDetector::MakeSession() const {
    // The new source is built on the detector's own token, which ties each session to CancelAll,
    // while ResetSession can cancel one session alone.
    return std::make_shared<WinHttpSession>(m_system.openService(m_tracer.get()),
                                            vek::CancellationSource(m_cancellation.GetToken()));
}

// Returns a shared pointer of the caller's own, so the session stays alive for its user after
// ResetSession has swapped it out.
WinHttpDetector::SessionPtr WinHttpDetector::CurrentSession() {
    const std::lock_guard lock(m_mutex);
    return m_session;
}

ProxySettings WinHttpDetector::FindDefaultProxy(const InternetSettings& settings, const vek::wstring_t& url) const {
    VEK_TRACE_INFO(m_tracer) << *this << " IE settings: auto = " << settings.autoDetect << ", pac url '"
                             << MaskUrl(OrNull(settings.autoConfigUrl)) << "', proxy '" << OrNull(settings.proxy)
                             << "', proxyBypass '" << OrNull(settings.proxyBypass) << "', no_proxy entries "
                             << settings.noProxy.size();
    ProxySettings proxy = ParseIeProxyForUrl(settings.proxy.value_or(u""), url);
    // With no proxy for this URL, or no bypass rules of either kind, there is nothing to test.
    if (proxy.address.empty() || (!settings.proxyBypass && settings.noProxy.empty()))
        return WithLogin(std::move(proxy), settings, url);
    // One matching list is enough. An absent bypass list is skipped rather than read as an empty
    // one.
    const bool bypassed = IsBypassedByNoProxy(settings.noProxy, url) ||
                          (settings.proxyBypass && IsBypassedByList(*settings.proxyBypass, url));
    VEK_TRACE_DEBUG(m_tracer) << *this << " The proxy should " << (bypassed ? "" : "not ")
                              << "be bypassed for the target host";
    // Bypassed looks the same to Detect as having no proxy, so a failed automatic query does not
    // bring the proxy back as its fallback.
    return bypassed ? ProxySettings{} : WithLogin(std::move(proxy), settings, url);
}

WinHttpDetector::Request WinHttpDetector::DetectWpad(const vek::wstring_t& url, IProxyDetectCallback* callback) {
    VEK_TRACE_DEBUG(m_tracer) << *this << " DetectWpad " << url << " started";
    Request request;
    if (const SessionPtr session = CurrentSession(); session->wpadSuspended) {
        VEK_TRACE_ERROR(m_tracer) << kDetectorTag << "DetectWpad cancelled: m_wpadDetectorSuspended";
        // A suspended session answers at once instead of waiting for another time-out. The
        // callback is Detect's wrapper, which turns this error into the manual proxy if there is
        // one.
        callback->OnProxyDetectRequestFailed(vek::kNotReady);
    } else {
        // Empty options name no script URL, which makes the query a WPAD one.
        request = GetProxyForUrl(url, {}, callback, session);
    }
    VEK_TRACE_DEBUG(m_tracer) << kDetectorTag << "WinHttpDetector" << this << " DetectWpad ended";
    return request;
}

WinHttpDetector::Request WinHttpDetector::DetectCustomPac(const vek::wstring_t& url, const vek::wstring_t& pacUrl,
                                                          IProxyDetectCallback* callback) {
    VEK_TRACE_DEBUG(m_tracer) << *this << "DetectCustomPac " << url << " started pac " << MaskUrl(pacUrl);
    // The suspension flag is not consulted, as it concerns WPAD alone.
    Request request = GetProxyForUrl(url, {pacUrl}, callback, CurrentSession());
    VEK_TRACE_DEBUG(m_tracer) << *this << "DetectCustomPac ended";
    return request;
}

WinHttpDetector::Request WinHttpDetector::GetProxyForUrl(const vek::wstring_t& url, const AutoProxyOptions& options,
                                                         IProxyDetectCallback* callback, const SessionPtr& session) {
    ProxyList proxies;
    vek::result_t result = vek::kOk;
    if (m_asynchronous) {
        const auto resolver =
            vek::MakeObject<AsyncWinHttpProxyResolver>(m_tracer.get(), *this, session, url, options, callback);
        // Registered before it starts, so that CancelAll and ResetSession can find it from its
        // first moment. If CancelAll came first, the resolver is not started and the failure is
        // reported below.
        result = AddCancellable(resolver.get());
        if (vek::Succeeded(result))
            return resolver->Start() ? resolver : nullptr;
    } else {
        result = QueryBlocking(url, options, *session, proxies);
    }
    // Reached by a blocking query and by a resolver that was refused; a resolver that was
    // registered has returned above.
    if (vek::Failed(result))
        callback->OnProxyDetectRequestFailed(result);
    else
        callback->OnProxyDetectRequestSucceeded(proxies);
    return nullptr;
}

// Fills `proxies` only on success. The options are taken by value because the second attempt
// changes them.
vek::result_t WinHttpDetector::QueryBlocking(const vek::wstring_t& url, AutoProxyOptions options,
                                             WinHttpSession& session, ProxyList& proxies) {
    const TimePoint start = Now();
    AutoProxyAnswer answer = session.service->GetProxyForUrl(url, options, session.cancellation.GetToken());
    // The first attempt goes without automatic logon, and only a login failure leads to a single
    // retry with it. `start` is not reset, so the duration covers both attempts.
    if (answer.error == AutoProxyError::kLoginFailure) {
        VEK_TRACE_DEBUG(m_tracer) << kDetectorTag
                                  << "ERROR_WINHTTP_LOGIN_FAILURE: fAutoLogonIfChallenged was set to true";
        options.autoLogonIfChallenged = true;
        answer = session.service->GetProxyForUrl(url, options, session.cancellation.GetToken());
    }
    // Tested before the error, so that a query ended by a cancel is not mistaken for a slow WPAD
    // failure and does not suspend it. An answer that arrived despite the cancel is dropped too.
    if (session.cancellation.IsCancellationRequested()) {
        VEK_TRACE_ERROR(m_tracer) << kDetectorTag << "WPAD proxy session was cancelled";
        return vek::kOperationCancelled;
    }
    if (answer.error != AutoProxyError::kSuccess) {
        VEK_TRACE_ERROR(m_tracer) << kDetectorTag << "WinHttpGetProxyForUrl failed; last error is " << answer.error;
        if (const Milliseconds duration = Elapsed(start, Now()); SuspendWpadIfSlow(options, answer.error, duration))
            VEK_TRACE_ERROR(m_tracer) << kDetectorTag << "WinHTTP WPAD autodetection suspended (duration "
                                      << duration.count() << " ms)";
        return vek::kUnspecifiedError;
    }

    const vek::wstring_t text = ToProxyListText(answer.entries);
    VEK_TRACE_DEBUG(m_tracer) << kDetectorTag << "WPAD proxy info: '" << text;
    proxies = ParseProxyList(text);
    // An empty text is no parse failure: it is what a leading direct entry gives, and the query
    // then succeeds with an empty list.
    if (!text.empty() && proxies.empty())
        VEK_TRACE_WARNING(m_tracer) << kDetectorTag << "Failed to parse proxy after WinHttpGetProxyForUrl '" << text;
    if (answer.entries.empty())
        VEK_TRACE_WARNING(m_tracer) << kDetectorTag << "WinHttpGetProxyForUrl returned empty proxy list";
    return vek::kOk;
}

vek::result_t WinHttpDetector::AddCancellable(vek::IRequestController* operation) {
    const std::lock_guard lock(m_mutex);
    // The test and the insertion share one lock, so an operation is either refused here or seen by
    // CancelAll, which cancels before it locks.
    if (m_cancellation.IsCancellationRequested()) {
        VEK_TRACE_INFO(m_tracer) << kDetectorTag << "Cancelled";
        return vek::kOperationCancelled;
    }
    VEK_TRACE_VERBOSE(m_tracer) << *this << " AddCancellable : " << operation;
    m_operations.emplace_back(operation);
    return vek::kOk;
}

}  // namespace wirehub::proxy
