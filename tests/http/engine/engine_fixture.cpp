#include "engine_fixture.h"

#include <random>

#include "tasks/streams/container_buffer.h"
#include "vek/network/address_text.h"

namespace wirehub::test {

using TextBuffer = streams::container_buffer<std::string>;

EngineTest::EngineTest() {
    m_config.caCertificates = {&m_root, 1};
}

http::engine::HttpClient& EngineTest::Client() {
    if (!m_client)
        m_client = vek::MakeObject<http::engine::HttpClient>(m_host.Locator(), m_pool->GetScheduler(), m_config);
    return *m_client;
}

HttpRequestParameters EngineTest::Upload(HttpMethod method, std::string_view url, std::string body) const {
    return {.url = vek::string_t(url),
            .method = method,
            .body = streams::basic_istream(TextBuffer::create(std::move(body), streams::in, Tasks()))};
}

Fetched EngineTest::Finish(const pplx::task<HttpResponsePtr>& request) {
    Fetched fetched;
    fetched.result = ResultOf([&] {
        fetched.response = request.get();
        const auto body = TextBuffer::create(streams::out, fetched.response->body.scheduler());
        fetched.response->body.read_to_end(body).get();
        fetched.body = std::move(body->collection());
    });
    return fetched;
}

std::string Noise(std::size_t size) {
    std::string bytes(size, '\0');
    std::ranges::generate(bytes, std::minstd_rand());
    return bytes;
}

pplx::task<AddressList> TableDnsClient::ResolveAsync(const AsyncResolveRequest& request) {
    lastTimeoutMs = request.timeoutMs;
    ++questions;
    if (request.host == "silent.test")
        return pplx::create_task(late);
    AddressList answer;
    for (const std::string& address : addresses[std::string(request.host)])
        answer.push_back(*vek::network::ParseIpAddress(address));
    return pplx::task_from_result(answer);
}

}  // namespace wirehub::test
