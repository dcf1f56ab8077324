#pragma once

#include <wirehub/http_result.h>
#include <wirehub/http_statistics.h>

#include "http/engine/http_client.h"
#include "support/http_server.h"
#include "support/test_host.h"
#include "tasks/io_context_thread_pool.h"

namespace wirehub::test {

using http::engine::HttpRequestParameters;
using http::engine::HttpResponsePtr;

/// A request that has ended, body and all.
struct Fetched {
    vek::result_t result = vek::kOk;
    HttpResponsePtr response;
    std::string body;

    int Status() const { return response ? response->statusCode : 0; }
};

/// An engine client that trusts the fixture's root. It is made on first use, from `m_config` as it is then.
class EngineTest : public testing::Test {
protected:
    EngineTest();

    http::engine::HttpClient& Client();
    const tasks::TaskScheduler& Tasks() const { return m_pool->GetScheduler().GetScheduler(); }
    HttpServerOptions Tls() const { return {.tls = m_pki.files}; }

    static HttpRequestParameters Get(std::string_view url) { return {.url = vek::string_t(url)}; }
    HttpRequestParameters Upload(HttpMethod method, std::string_view url, std::string body) const;

    static Fetched Finish(const pplx::task<HttpResponsePtr>& request);
    Fetched Fetch(HttpRequestParameters parameters) { return Finish(Client().Request(std::move(parameters))); }
    Fetched Fetch(std::string_view url) { return Fetch(Get(url)); }

    TestHost m_host;
    const TestPki m_pki;
    const std::string m_rootPem = m_pki.root.Pem();
    const CertificateBlob m_root{vek::AsBytes(m_rootPem), CertificateFormat::kPem};
    const vek::objptr_t<tasks::IoContextThreadPool> m_pool =
        tasks::CreateIoContextThreadPool(m_host.Locator(), "httpcli");
    http::engine::HttpTransportConfig m_config;
    vek::objptr_t<http::engine::HttpClient> m_client;
};

/// Bytes that neither repeat soon nor compress well.
std::string Noise(std::size_t size);

/// A server's answer to everything.
inline std::string AlwaysOk(const SeenRequest&) {
    return Reply(200, "ok");
}

/// Spares a test that moves many bytes their dump in the traces.
struct HideProtectedData final : vek::Implements<vek::ITracerCategoryFilter> {
    bool IsFiltered(std::uint32_t category, std::uint32_t) override { return category == kProtectedData; }
};

/// Keeps the records that the engine sends.
struct Statistics final : vek::Implements<IHttpQualityStatSender> {
    vek::result_t SendHttpErrorInfoStat(const HttpErrorInfo& info) override {
        records.push_back(info);
        return vek::kOk;
    }

    std::vector<HttpErrorInfo> records;
};

/// Knows the names in `addresses`, has an empty answer for others, and answers for "silent.test" only as it goes.
struct TableDnsClient final : vek::Implements<IAsyncDnsClient> {
    ~TableDnsClient() override { late.set({}); }

    pplx::task<AddressList> ResolveAsync(const AsyncResolveRequest& request) override;

    std::map<std::string, std::vector<std::string>> addresses;
    std::atomic<int> questions = 0;
    std::optional<std::uint32_t> lastTimeoutMs;
    pplx::task_completion_event<AddressList> late;
};

}  // namespace wirehub::test
