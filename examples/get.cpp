// Usage: get URL CA.pem
#include <host/host.h>
#include <vek/io/file_io.h>
#include <vek/io/memory_io.h>
#include <wirehub/http_client_factory.h>

#include <iostream>

using namespace wirehub;
using namespace wirehub::http_client;

// Keeps the outcome of the request for main, which reads it once the wait is over.
struct Completion final : vek::Implements<IAsyncHttpRequestCallback3> {
    vek::result_t RequestCompleted(vek::result_t code, const AsyncHttpResponse*) override { return result = code; }
    vek::result_t result = vek::kNotReady;
};

int main(int argc, char** argv) {
    // Wrong usage exits with 2, apart from the 1 of a failed request.
    if (argc != 3)
        return 2;
    const host::Host host({.modulePath = WIREHUB_MODULE});
    const auto factory = host.Create<IHttpClientFactory3>(kHttpClientFactoryPplClassId);

    const vek::bytes_t pem = vek::system::ReadWholeFile(argv[2]);
    const CertificateBlob roots[] = {{pem, CertificateFormat::kPem}};
    HttpClientConfig config;
    // The configuration refers to the local array, which in turn is built from the PEM bytes, so
    // both are declared ahead of the client and outlive its creation.
    config.caCertificates = roots;
    config.supportedTlsVersion = TlsVersion::kTls12;
    vek::objptr_t<IHttpClientAsync2> client;
    VEK_CHECK_RESULT(factory->CreateHttpClient(config, client.put()));

    const auto body = vek::MakeObject<vek::MemoryIo>();
    const auto completion = vek::MakeObject<Completion>();
    vek::objptr_t<IAsyncHttpRequestController> request;
    VEK_CHECK_RESULT(
        client->Request(argv[1], {}, HttpMethod::kGet, nullptr, body.get(), completion.get(), request.put()));
    // The result and the body are filled in while the request runs, so neither is read before this
    // returns.
    request->Wait();

    std::cout << HttpResultCodeToText(completion->result) << '\n' << body->Content();
    // What has arrived of the body is printed even after a failure; the exit status tells the two
    // apart.
    return vek::Failed(completion->result) ? 1 : 0;
}
