/*
 * Gives the proxy tests a provider whose surroundings they control. ProviderFixture registers a
 * ScriptedSource as detector and a ScriptedPrompt as login callback in a test host, then creates
 * the provider and applies the settings. A test changes settings, calls Apply or MakeProvider, and
 * compares what Resolve returns as text, while the counters and events of the scripted objects
 * show what the provider asked of them. The free functions format proxy lists, add a login and
 * count child processes.
 */
#pragma once

#include <vek/memory_cryptor.h>
#include <wirehub/proxy_provider.h>

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "proxy/system/pac_process.h"
#include "support/test_host.h"
#include "vek/object/services.h"
#include "vek/sync/event.h"
#include "vek/text/utf.h"

namespace wirehub::test {

/// "a:1 DIRECT", with "user@" before a proxy that has a plain user name.
inline std::string Show(const ProxyList& proxies) {
    std::string text;
    for (const ProxySettings& proxy : proxies) {
        const auto& user = proxy.credentials.userName;
        // A login that is held only in encrypted form has no plain name, so its proxy prints like
        // one without a login.
        text += vek::trace::ToText(text.empty() ? "" : " ", user, user.empty() ? "" : "@");
        text += proxy.address.empty() ? "DIRECT" : vek::trace::ToText(proxy.address, ':', proxy.port);
    }
    return text;
}

/// The PAC runners that this process has started and not yet reaped.
inline std::size_t CountRunners() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string id;
        std::string name;
        std::string state;
        pid_t parent = 0;
        // The stat line begins with id, name in brackets, state and parent. The state is not
        // checked, so a runner that has exited but has not been reaped still counts. Linux cuts
        // the name to 15 characters, so a longer file name would not match. Entries that are no
        // process, or have just vanished, fail to parse and are skipped.
        if (stat >> id >> name >> state >> parent && parent == ::getpid() &&
            name == "(" + std::string(proxy::kPacRunnerFileName) + ")")
            ++count;
    }
    return count;
}

inline ProxySettings WithLogin(ProxySettings proxy, const char16_t* user) {
    // Replaces the credentials as a whole, so an encrypted login already in the copy is dropped
    // too.
    proxy.credentials = {.userName = user, .password = u"secret"};
    return proxy;
}

/// A settings source whose answer the test sets, and which the test can hold up.
class ScriptedSource final : public vek::Implements<IProxyDetector> {
public:
    explicit ScriptedSource(ProxyList answer = {}, vek::result_t result = vek::kOk)
        : answer(std::move(answer)), result(result) {
        // Leaves the gate open, so Detect passes straight through unless a test resets this event.
        proceed.Set();
    }

    vek::result_t Detect(vek::wstring_view_t, std::uint32_t, std::uint32_t timeoutMs, ProxyList& proxies) override {
        ++detections;
        lastTimeoutMs = timeoutMs;
        entered.Set();
        // The wait is limited and its result ignored, so a forgotten Set delays the answer but
        // does not block for good. The answer is read after the wait, and the list is filled even
        // when the result is a failure.
        proceed.Wait(kPatienceMs);
        proxies = answer;
        return result;
    }

    vek::result_t QuickDetect(vek::wstring_view_t, std::uint32_t, ProxyList& proxies) override {
        proxies = answer;
        return quickResult;
    }

    ProxyList answer;
    vek::result_t result;
    // By default there is no quick answer, which sends the provider on to Detect.
    vek::result_t quickResult = vek::kFalse;
    // Atomic because resolutions run on other threads while the test reads the count. The answer
    // and result are plain, so change them only while no detection runs.
    std::atomic<int> detections = 0;
    std::atomic<std::uint32_t> lastTimeoutMs = 0;
    vek::Event entered;
    vek::Event proceed;
};

/// A prompt that the test answers, on its own thread.
class ScriptedPrompt final : public vek::Implements<IProxyAuthenticationAsyncCallback, IPromptTaskController> {
public:
    struct Shown {
        ProxySettings proxy;
        vek::objptr_t<IProxyAuthenticationCompletion> completion;
    };

    vek::result_t PromptAuthentication(std::uint32_t, const ProxySettings& proxy,
                                       IProxyAuthenticationCompletion* completion,
                                       IPromptTaskController** controller) override {
        // Recorded before onShow runs, so a prompt that fails to show is listed as well.
        shown.push_back({proxy, completion});
        if (cancellable)
            *controller = vek::objptr_t<IPromptTaskController>(this).detach();
        return onShow();
    }

    vek::result_t Cancel() override {
        // Only counts the request. The test has to complete the prompt itself, as a real one would
        // when it closes.
        ++cancellations;
        return vek::kOk;
    }

    vek::result_t Answer(std::size_t index, const char16_t* user) {
        // Completing a prompt can show the next one, which adds to shown during this call. A deque
        // keeps references to its elements valid then; a vector might move them.
        return shown.at(index).completion->CompleteSuccess(WithLogin(shown.at(index).proxy, user));
    }

    bool cancellable = true;
    std::function<vek::result_t()> onShow = [] { return vek::kOk; };
    std::deque<Shown> shown;
    int cancellations = 0;
};

/// The module's provider in automatic mode, over a scripted detector that answers "a:1 b:2", and a scripted prompt.
class ProviderFixture : public testing::Test {
protected:
    static inline const ProxySettings kA{u"a", 1};
    static inline const ProxySettings kB{u"b", 2};

    ProviderFixture() {
        // Both services are registered before the provider is made. A test that replaces one
        // afterwards calls MakeProvider again.
        host.Locator()->Register<IProxyDetector>(detector);
        host.Locator()->Register<IProxyAuthenticationAsyncCallback>(prompt);
        MakeProvider();
    }

    void MakeProvider() {
        provider = host.Create<IProxySettingsProvider>(kProxySettingsProviderClassId);
        EXPECT_OK(Apply());
    }

    template <class I>
    vek::objptr_t<I> As() const {
        return vek::query_interface_cast<I>(provider.get());
    }

    vek::result_t Apply() const { return As<IProxySettingsSetter>()->SetSettings(&settings); }

    /// The list as Show gives it, or the failure in hexadecimal.
    std::string Resolve(vek::wstring_view_t url = u"http://t/", std::uint32_t timeoutMs = 0) const {
        ProxyList proxies;
        const vek::result_t result = provider->ResolveProxy(url, proxy_type::HTTP, timeoutMs, proxies);
        // Only kOk gives a list. Any other code, kFalse included, is returned as a number.
        return result == vek::kOk ? Show(proxies) : std::string(vek::trace::ToText(vek::trace::Hex(result)));
    }

    TestHost host;
    ProxyProviderSettings settings{.mode = ProxyMode::kAuto, .proxyForLocals = true};
    const vek::objptr_t<ScriptedSource> detector = vek::MakeObject<ScriptedSource>(ProxyList{kA, kB});
    const vek::objptr_t<ScriptedPrompt> prompt = vek::MakeObject<ScriptedPrompt>();
    // Declared last and so destroyed first, while the host and the scripted objects still exist.
    vek::objptr_t<IProxySettingsProvider> provider;
};

}  // namespace wirehub::test
