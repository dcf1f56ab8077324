#include <vek/environment.h>
#include <vek/key_value_storage.h>
#include <vek/memory_cryptor.h>

#include "host/tracer.h"
#include "http/common/record_descriptions.h"
#include "support/pool_task.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "vek/object/services.h"
#include "vek/serialization/descriptor.h"
#include "vek/sync/event.h"

namespace wirehub::test {

struct Leg {
    vek::wstring_t name;
    vek::datetime::DateTime start;
    vek::bytes_t token;

    bool operator==(const Leg&) const = default;
};

struct Journey {
    std::uint16_t number = 0;
    vek::string_t label;
    vek::network::IpEndpoint endpoint;
    std::optional<std::uint32_t> measured;
    std::optional<std::uint32_t> absent;
    vek::vector_t<Leg> legs;

    bool operator==(const Journey&) const = default;
};

}  // namespace wirehub::test

using wirehub::test::Journey;
using wirehub::test::Leg;

template <>
struct vek::Description<Leg> {
    static constexpr serid_t kId = 0x1001;
    static constexpr const char* kName = "Leg";
    static constexpr auto kFields =
        Fields(VEK_SER_FIELD(Leg, name), VEK_SER_FIELD(Leg, start), VEK_SER_FIELD(Leg, token));
};

template <>
struct vek::Description<Journey> {
    static constexpr serid_t kId = 0x1002;
    static constexpr const char* kName = "Journey";
    static constexpr auto kFields =
        Fields(VEK_SER_FIELD(Journey, number), VEK_SER_FIELD(Journey, label), VEK_SER_FIELD(Journey, endpoint),
               VEK_SER_FIELD(Journey, measured), VEK_SER_FIELD(Journey, absent), VEK_SER_FIELD(Journey, legs));
};

namespace wirehub::test {
namespace {

class HostServices : public testing::Test {
protected:
    template <class I>
    vek::objptr_t<I> Get() {
        return vek::objclient::GetInterface<I>(host.Locator());
    }

    TempDir data;
    TestHost host{{.dataDir = data.Path()}};
};

TEST_F(HostServices, RecordComesBackFromItsDescriptorAlone) {
    const Journey journey{7,  "label", {vek::network::IpAddress::FromIpv6(1), 3, 443},
                          12, {},      {{u"first", {5}, {1, 2}}, {}}};
    const vek::SerObjDescriptor& descriptor = vek::kDescriptorOf<Journey>;
    const auto serializer = Get<vek::ISerializer>();
    vek::bytes_t bytes;
    ASSERT_OK(serializer->Serialize(&journey, descriptor, &host.Allocator(), bytes));

    void* restored = descriptor.ops->Create(&host.Allocator(), nullptr);
    EXPECT_OK(serializer->Deserialize(bytes, descriptor, restored));
    EXPECT_EQ(*static_cast<Journey*>(restored), journey);
    for (std::size_t length = 0; length < bytes.size(); ++length)
        EXPECT_RESULT(serializer->Deserialize(std::span(bytes).first(length), descriptor, restored), vek::kInvalidSize);
    descriptor.ops->Destroy(restored);
    host.Allocator().Free(restored);

    Leg other;
    EXPECT_RESULT(serializer->Deserialize(bytes, vek::kDescriptorOf<Leg>, &other), vek::kInvalidType);
}

TEST_F(HostServices, StatisticsRecordKeepsItsEndpointAndDurations) {
    HttpErrorInfo info;
    info.requestInfo = {1, "host", {}, {vek::network::IpAddress::FromIpv4(0x7f000001), 0, 8443}};
    info.dnsResolveDuration = 1;
    info.proxyConnectDuration = 2;
    info.serverConnectDuration = 3;
    info.certificateRevocationCheckDuration = 0;
    const auto serializer = Get<vek::ISerializer>();
    vek::bytes_t bytes;
    ASSERT_OK(serializer->Serialize(&info, vek::kDescriptorOf<HttpErrorInfo>, &host.Allocator(), bytes));

    HttpErrorInfo restored;
    restored.httpRequestDuration = 9;
    ASSERT_OK(serializer->Deserialize(bytes, vek::kDescriptorOf<HttpErrorInfo>, &restored));
    EXPECT_EQ(restored.requestInfo.serverEndpoint, info.requestInfo.serverEndpoint);
    EXPECT_EQ(std::tie(restored.dnsResolveDuration, restored.proxyConnectDuration, restored.serverConnectDuration,
                       restored.certificateRevocationCheckDuration, restored.httpRequestDuration),
              std::tie(info.dnsResolveDuration, info.proxyConnectDuration, info.serverConnectDuration,
                       info.certificateRevocationCheckDuration, info.httpRequestDuration));
}

TEST_F(HostServices, CryptorHidesComparesAndAuthenticates) {
    const auto cryptor = Get<vek::IMemoryCryptor>();
    vek::bytes_t first, second, other;
    ASSERT_OK(cryptor->Encrypt(first, vek::AsBytes(u"hunter2")));
    ASSERT_OK(cryptor->Encrypt(second, vek::AsBytes(u"hunter2")));
    ASSERT_OK(cryptor->Encrypt(other, vek::AsBytes("a narrow secret")));
    EXPECT_NE(first, second);
    EXPECT_EQ(vek::AsText(other).find("secret"), std::string::npos);
    EXPECT_TRUE(cryptor->Compare(first, second));
    EXPECT_FALSE(cryptor->Compare(first, other));

    vek::CompactString16 plain;
    EXPECT_OK(cryptor->Decrypt(plain, first));
    EXPECT_TRUE(plain == u"hunter2");
    first.back() ^= 1;
    EXPECT_RESULT(cryptor->Decrypt(plain, first), vek::kInvalidSignature);
    EXPECT_TRUE(plain.empty());
}

TEST_F(HostServices, StorageKeepsAnyKeyForTheNextHost) {
    const std::string key = "../" + std::string(500, '\0');
    ASSERT_OK(Get<vek::IKeyValueStorage>()->SetValue(vek::AsBytes(key), vek::AsBytes("old")));
    ASSERT_OK(Get<vek::IKeyValueStorage>()->SetValue(vek::AsBytes(key), vek::AsBytes("new")));

    const TestHost next({.dataDir = data.Path()});
    const auto storage = vek::objclient::GetInterface<vek::IKeyValueStorage>(next.Locator());
    vek::bytes_t value;
    EXPECT_OK(storage->GetValue(vek::AsBytes(key), value));
    EXPECT_EQ(vek::AsText(value), "new");
    EXPECT_OK(storage->DeleteValue(vek::AsBytes(key)));
    EXPECT_RESULT(storage->GetValue(vek::AsBytes(key), value), vek::kNotFound);
    EXPECT_TRUE(std::filesystem::is_empty(data / "storage"));
}

TEST_F(HostServices, EnvironmentExpandsOnlyKnownNames) {
    vek::wstring_t expanded;
    ASSERT_OK(Get<vek::IEnvironment>()->ExpandVariables(u"%no such%Data%/100%", expanded));
    EXPECT_TRUE(vek::wstring_view_t(expanded) == u"%no such" + data.Path().u16string() + u"/100%");
}

TEST_F(HostServices, PeriodicTaskRepeatsUntilStopped) {
    vek::Event ran(vek::Event::Mode::kAutoReset);
    const auto task = vek::MakeObject<PoolTask>([&] { ran.Set(); });
    ASSERT_OK(Get<vek::ITimerService>()->StartPeriodicTask(task.get(), 1));
    EXPECT_OK(ran.Wait(kPatienceMs));
    EXPECT_OK(ran.Wait(kPatienceMs));
    EXPECT_OK(Get<vek::ITimerService>()->StopPeriodicTask(task.get()));
    EXPECT_EQ(task->AddRef(), 2u) << "the service still holds the task";
    task->Release();
}

TEST(HostTracer, ReclaimsRecordsThatWereNeverCommitted) {
    std::vector<std::string> lines;
    const auto tracer = vek::MakeObject<host::Tracer>(
        vek::TraceLevel::kVerbose, [&](vek::TraceLevel, std::string_view text) { lines.emplace_back(text); });
    const auto open = [&] {
        char* buffer = nullptr;
        EXPECT_OK(tracer->GetMessageBuffer(vek::TraceLevel::kInfo, &buffer, 16));
        return buffer;
    };

    // One abandoned while an operand of another was evaluated.
    char* outer = open();
    open();
    std::copy_n("outer", 5, outer);
    EXPECT_OK(tracer->CommitMessage(outer, 5));
    EXPECT_EQ(tracer->OpenRecords(), 0u);

    // One abandoned by a thread that has ended.
    std::thread(open).join();
    EXPECT_EQ(tracer->OpenRecords(), 0u);

    char* last = open();
    EXPECT_OK(tracer->CommitMessage(last, 0));
    EXPECT_EQ(lines, (std::vector<std::string>{"outer", ""}));
    EXPECT_RESULT(tracer->CommitMessage(last, 0), vek::kInvalidArgument);
}

}  // namespace
}  // namespace wirehub::test
