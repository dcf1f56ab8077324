/*
 * Loads the module, then fills a locator with the services that the module's objects look up by
 * interface. Services that the host itself needs later are members as well, and the others are
 * handed to the locator alone. Shutdown takes this down in order: the locator is cleared, the
 * timers stop, and the adopted threads are joined last.
 */
#include "host/host.h"

#include "host/environment.h"
#include "host/file_storage.h"
#include "host/heap_allocator.h"
#include "host/memory_cryptor.h"
#include "host/serializer.h"

namespace wirehub::host {
namespace {

class ObjectFactoryProvider final : public vek::Implements<vek::IObjectFactoryProvider> {
public:
    explicit ObjectFactoryProvider(const Host& host) : m_host(host) {}

    vek::result_t GetObjectFactory(vek::clsid_t classId, vek::IObjectFactory** out) override {
        return m_host.Module().GetObjectFactory(m_host.Locator(), classId, out);
    }

private:
    // A plain reference, so this object must not be called once the host is gone.
    const Host& m_host;
};

}  // namespace

std::filesystem::path DefaultModulePath() {
    // A program at /opt/app/bin/tool gets /opt/app/lib/libwirehub.so. The link is resolved by the
    // kernel, so the working directory plays no part.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "lib" / "libwirehub.so";
}

Host::Host(const HostOptions& options) : m_module(options.modulePath) {
    m_locator->Register<vek::IAllocator>(vek::MakeObject<HeapAllocator>());
    m_locator->Register<vek::ITracer>(vek::MakeObject<Tracer>(options.traceLevel, options.traceSink));
    m_locator->Register<vek::IFeatureFlags>(m_flags);
    m_locator->Register<vek::IThreadPoolFactory>(m_threadPools);
    m_locator->Register<vek::ITimerService>(m_timers);
    m_locator->Register<ITrustedTimeProvider>(m_time);
    m_locator->Register<IHttpsErrorSink>(m_certificateErrors);
    m_locator->Register<vek::IMemoryCryptor>(vek::MakeObject<MemoryCryptor>());
    m_locator->Register<vek::ISerializer>(vek::MakeObject<Serializer>());
    m_locator->Register<vek::IEnvironment>(vek::MakeObject<Environment>(options.dataDir));
    // With an empty folder the path would be a relative "storage", somewhere under the current
    // directory.
    if (!options.dataDir.empty())
        m_locator->Register<vek::IKeyValueStorage>(vek::MakeObject<FileStorage>(options.dataDir / "storage"));
    m_locator->Register<vek::IObjectFactoryProvider>(vek::MakeObject<ObjectFactoryProvider>(*this));
}

Host::~Host() {
    Shutdown();
}

// The destructor calls this again after an explicit call, so each step has to bear being repeated.
void Host::Shutdown() {
    m_locator->Clear();
    m_timers->Shutdown();
    m_threadPools->JoinAdoptedThreads();
}

}  // namespace wirehub::host
