#pragma once

#include <vek/implements.h>
#include <wirehub/https_errors.h>

#include <deque>
#include <mutex>

namespace wirehub::host {

/// Keeps the latest reports of certificate errors until they are taken.
class HttpsErrorLog final : public vek::Implements<IHttpsErrorSink> {
public:
    static constexpr std::size_t kCapacity = 256;

    /// The oldest comes first.
    std::deque<HttpsErrors> Take();

    vek::result_t HttpsErrorOccurs(const HttpsErrors& errors) override;

private:
    std::mutex m_mutex;
    std::deque<HttpsErrors> m_reports;
};

}  // namespace wirehub::host
