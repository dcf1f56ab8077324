#pragma once

#include <vek/secret.h>

#include "cli/fetch.h"
#include "cli/pac_failure_watch.h"
#include "host/host.h"

namespace wirehub::cli {

/// The host and the one client of a fetch command, and what all its requests have in common.
class FetchSession {
public:
    /// `command` must outlive the session.
    explicit FetchSession(const FetchCommand& command);

    /// What keeps the command's login from being made for `url`, in words for a person; empty when nothing does.
    std::string FindMissingLogin(std::string_view url) const;

    /// Safe from any thread. After a failure, `callback` is not called.
    vek::result_t Start(std::string_view url, vek::IIO* sink, http_client::IAsyncHttpRequestCallback3* callback,
                        http_client::IAsyncHttpRequestController** controller) const noexcept;

private:
    void RegisterServices();
    vek::objptr_t<http_client::IHttpClientAsync2> CreateClient() const;
    http_client::HttpRequestOptions2 MakeRequestOptions() const;

    const FetchCommand& m_command;
    const vek::CompactString m_password;
    const http_client::HttpRequestOptions2 m_options = MakeRequestOptions();
    PacFailureWatch m_pacFailures;
    host::Host m_host;
    vek::objptr_t<http_client::IHttpClientAsync2> m_client;
};

}  // namespace wirehub::cli
