#include "http/curl/processor/global_init.h"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "http/curl/trace.h"
#include "platform/pinned_thread.h"
#include "platform/tls_key_log.h"
#include "vek/error/exception.h"
#include "vek/security/impersonation.h"

namespace wirehub::http_client {
namespace {

// Neither has a destructor, so a delayed clean-up may use them while the process exits.
constinit std::mutex initMutex;
constinit std::uint32_t initCount = 0;

/// With this variable set, libcurl would write the keys of every TLS connection to a file.
void ForbidKeyLog(vek::ITracer* tracer) {
    if (platform::ForbidTlsKeyLog())
        VEK_TRACE_VERBOSE(tracer) << kTag << "SSLKEYLOGFILE is " << std::getenv("SSLKEYLOGFILE");
}

void InitializeCurl(vek::ITracer* tracer) {
    const std::lock_guard lock(initMutex);
    if (initCount == 0) {
        ForbidKeyLog(tracer);
        if (const CURLcode code = curl_global_init(CURL_GLOBAL_ALL); code != CURLE_OK) {
            VEK_TRACE_ERROR(tracer) << kTag << "Can not create HttpClientFactory: curl initialization failed with code "
                                    << code << ": " << ResultText(vek::LastErrorToResult());
            throw vek::Exception("Failed to initialize curl library");
        }
    }
    VEK_TRACE_DEBUG(tracer) << kTag << " curl global init " << initCount;
    ++initCount;
}

void CleanUpCurl(vek::ITracer* tracer) {
    const std::lock_guard lock(initMutex);
    if (--initCount == 0)
        curl_global_cleanup();
    VEK_TRACE_DEBUG(tracer) << kTag << " curl global cleanup " << initCount;
}

}  // namespace

HttpGlobalInit::HttpGlobalInit(vek::ITracer* tracer) : m_tracer(tracer) {
    VEK_TRACE_DEBUG(m_tracer) << kTag << "Http init " << this;
    const vek::security::ScopedRevertToSelf asProcess;
    InitializeCurl(tracer);
}

HttpGlobalInit::~HttpGlobalInit() {
    VEK_TRACE_DEBUG(m_tracer) << kTag << "Http deinit " << this;
    // libcurl links OpenSSL itself, so its clean-up needs no reference.
    m_crypto.reset();
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(m_resolverDeadline.load() - Clock::now());
    const auto cleanUpLater = [remaining] {
        std::this_thread::sleep_for(remaining);
        CleanUpCurl(nullptr);
    };
    if (remaining.count() > 0 && platform::StartPinnedThread(cleanUpLater)) {
        VEK_TRACE_NOTICE(m_tracer) << kTag << "Module has been pinned for the " << remaining.count()
                                   << " ms due to recently canceled requests";
    } else {
        CleanUpCurl(m_tracer.get());
    }
}

}  // namespace wirehub::http_client
