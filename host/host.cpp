#include "host/host.h"

#include "host/heap_allocator.h"

namespace wirehub::host {
namespace {

class ObjectFactoryProvider final : public vek::Implements<vek::IObjectFactoryProvider> {
public:
    explicit ObjectFactoryProvider(const Host& host) : m_host(host) {}

    vek::result_t GetObjectFactory(vek::clsid_t classId, vek::IObjectFactory** out) override {
        return m_host.Module().GetObjectFactory(m_host.Locator(), classId, out);
    }

private:
    const Host& m_host;
};

}  // namespace

std::filesystem::path DefaultModulePath() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "lib" / "libwirehub.so";
}

Host::Host(const HostOptions& options) : m_module(options.modulePath) {
    m_locator->Register<vek::IAllocator>(vek::MakeObject<HeapAllocator>());
    m_locator->Register<vek::ITracer>(vek::MakeObject<Tracer>(options.traceLevel, options.traceSink));
    m_locator->Register<vek::IFeatureFlags>(m_flags);
    m_locator->Register<vek::IThreadPoolFactory>(m_threadPools);
    m_locator->Register<vek::IObjectFactoryProvider>(vek::MakeObject<ObjectFactoryProvider>(*this));
}

Host::~Host() {
    Shutdown();
}

void Host::Shutdown() {
    m_locator->Clear();
    m_threadPools->JoinAdoptedThreads();
}

}  // namespace wirehub::host
