/*
 * Builds host thread pools whose threads each carry a context object, and wraps one such pool for
 * running request steps. The pool is given a factory, which makes a context through CreateContext
 * and deletes it through DestroyContext. Tasks pass straight to the pool, and the facade's
 * destructor shuts it down.
 */
#include "http/curl/processor/thread_pool_facade.h"

#include <openssl/crypto.h>
#include <vek/implements.h>

#include "crypto/loader.h"
#include "http/curl/trace.h"
#include "tasks/host_thread_pool.h"
#include "vek/error/guard.h"
#include "vek/trace/trace.h"

namespace wirehub::http_client {
namespace {

constexpr std::uint32_t kStepThreads = 12;

class ThreadPoolContext {
public:
    explicit ThreadPoolContext(vek::ITracer* tracer) : m_tracer(tracer) {
        VEK_TRACE_DEBUG(m_tracer) << "httpcli\tThreadPoolContext " << this;
    }

    ~ThreadPoolContext() {
        VEK_TRACE_DEBUG(m_tracer) << "httpcli\t~ThreadPoolContext " << this;
        // Acts on the calling thread alone, so the context has to be deleted on the thread it
        // served. Members are destroyed after this body, so `m_crypto` is still held during the
        // call.
        OPENSSL_thread_stop();
    }

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
    const crypto::CryptoSslLoader::Reference m_crypto;
};

class ThreadPoolContextFactory final : public vek::Implements<vek::IThreadPoolContextFactory> {
public:
    explicit ThreadPoolContextFactory(vek::ITracer* tracer) : m_tracer(tracer) {}

    vek::result_t CreateContext(void** context) override {
        // If the constructor throws, `*context` is left unassigned.
        return vek::Guard(m_tracer, [&] { *context = new ThreadPoolContext(m_tracer.get()); });
    }

    vek::result_t DestroyContext(void* context) override {
        // The cast must name the very type that CreateContext allocated, since `void*` carries
        // none. Null is harmless here.
        delete static_cast<ThreadPoolContext*>(context);
        return vek::kOk;
    }

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
};

}  // namespace

vek::objptr_t<vek::IThreadPool> CreateCryptoThreadPool(vek::IServiceLocator* locator, vek::ITracer* tracer,
                                                       std::uint32_t maxThreads) {
    return tasks::CreateThreadPoolFromLocator(locator, vek::MakeObject<ThreadPoolContextFactory>(tracer).get(),
                                              maxThreads);
}

ThreadPoolFacade::ThreadPoolFacade(vek::IServiceLocator* locator, vek::ITracer* tracer)
    : m_tracer(tracer), m_pool(CreateCryptoThreadPool(locator, tracer, kStepThreads)) {}

ThreadPoolFacade::~ThreadPoolFacade() {
    VEK_TRACE_NOTICE(m_tracer) << kTag << "~ThreadPoolFacade " << this << '{';
    // Explicit, because dropping `m_pool` only gives up one reference, and another holder could
    // keep the pool running.
    m_pool->Shutdown();
    VEK_TRACE_NOTICE(m_tracer) << kTag << "~ThreadPoolFacade }";
}

vek::result_t ThreadPoolFacade::AddThreadPoolTask(vek::IThreadPoolTask* task) const {
    VEK_TRACE_NOTICE(m_tracer) << kTag << "AddThreadPoolTask " << this;
    return m_pool->AddTask(task, nullptr);
}

}  // namespace wirehub::http_client
