#include "support/test_host.h"
#include "vek/object/factory.h"
#include "vek/object/services.h"

namespace wirehub::test {
namespace {

struct IOld : vek::Interface<0x101> {};
struct INew : vek::Interface<0x102, IOld> {};
struct INamed : vek::Interface<0x103> {
    virtual vek::string_view_t Name() = 0;
};

class Widget final : public vek::Implements<INew, INamed> {
public:
    explicit Widget(vek::IServiceLocator* locator)
        : m_services(locator), m_name("a name too long to be inline", m_services.Allocator()) {}

    vek::string_view_t Name() override { return m_name; }

private:
    vek::ServiceLocatorHolder m_services;
    vek::string_t m_name;
};

class ObjectFactory : public testing::Test {
protected:
    void SetUp() override { ASSERT_OK(vek::ObjectFactory<Widget>::Get(host.Locator(), factory.put())); }

    template <class I>
    vek::result_t Create(vek::objptr_t<I>& object) {
        return vek::ReceiveInterface(
            object, [this](void** out) { return factory->CreateInstance(host.Locator(), I::IID, out); });
    }

    TestHost host;
    vek::objptr_t<vek::IObjectFactory> factory;
};

TEST_F(ObjectFactory, ObjectLivesInHostMemoryAndAnswersAllItsInterfaces) {
    const auto live = vek::LiveObjectCounter::Value();
    vek::objptr_t<INamed> named;
    ASSERT_OK(Create(named));
    EXPECT_EQ(host.Allocator().LiveBlocks(), 2u);
    EXPECT_EQ(vek::LiveObjectCounter::Value(), live + 1);

    auto old = vek::query_interface_cast<IOld>(named.get());
    EXPECT_EQ(vek::TryQueryInterface<vek::IObject>(old.get()), vek::TryQueryInterface<vek::IObject>(named.get()));
    EXPECT_THROW(vek::query_interface_cast<vek::ITracer>(named.get()), vek::BadQueryInterfaceException);

    named.reset();
    old.reset();
    EXPECT_EQ(vek::LiveObjectCounter::Value(), live);
}

TEST_F(ObjectFactory, FailuresLeaveNothingBehind) {
    const auto live = vek::LiveObjectCounter::Value();
    vek::objptr_t<INamed> named;
    for (const std::size_t successes : {0, 1}) {
        host.Allocator().FailAfter(successes);
        EXPECT_RESULT(Create(named), vek::kOutOfMemory);
    }
    EXPECT_EQ(host.Traces().Count("Exception during object construction: ", vek::TraceLevel::kError), 2u);

    vek::objptr_t<vek::ITracer> unsupported;
    EXPECT_RESULT(Create(unsupported), vek::kInterfaceNotSupported);

    host.Locator()->Register<vek::ITracer>(nullptr);
    EXPECT_RESULT(Create(named), vek::kInterfaceNotSupported);
    EXPECT_EQ(vek::LiveObjectCounter::Value(), live);
}

TEST_F(ObjectFactory, MissingAllocatorIsReturnedUntraced) {
    host.Locator()->Register<vek::IAllocator>(nullptr);
    vek::objptr_t<INamed> named;
    EXPECT_RESULT(Create(named), vek::kInterfaceNotSupported);
    EXPECT_EQ(host.Traces().Count("", vek::TraceLevel::kError), 0u);
}

}  // namespace
}  // namespace wirehub::test
