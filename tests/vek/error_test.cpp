#include <vek/tracer_level_filter.h>

#include "platform/library.h"
#include "support/test_host.h"

namespace wirehub::test {
namespace {

using testing::ContainsRegex;
using testing::ElementsAre;
using testing::HasSubstr;

TEST(Exceptions, EachKindHasItsResult) {
    EXPECT_RESULT(ResultOf([] { VEK_THROW(vek::kNotFound); }), vek::kNotFound);
    EXPECT_RESULT(ResultOf([] { VEK_THROW(vek::kFalse); }), vek::kExceptionWithSuccessResult);
    EXPECT_RESULT(ResultOf([] { VEK_CHECK(false); }), vek::kExceptionHasNoResultCode);
    EXPECT_RESULT(ResultOf([] { throw vek::SystemException(vek::OsResult{4}); }), 0x80070004);
    EXPECT_RESULT(ResultOf([] { throw vek::SystemException(vek::OsResult{0x80070005}); }), vek::kAccessDenied);
    EXPECT_RESULT(ResultOf([] {
                      vek::OsResult error{};
                      platform::OpenLibrary("/no/such.so", error);
                      throw vek::SystemException(error);
                  }),
                  vek::kModuleNotFound);
    EXPECT_RESULT(ResultOf([] { vek::vector_t<std::uint32_t>().reserve(0x40000000); }), vek::kInvalidSize);
    EXPECT_RESULT(ResultOf([] { throw 1; }), vek::kUnknownException);
    EXPECT_RESULT(vek::ManageException(vek::NullTracer()), vek::kNoCurrentException);
}

TEST(Exceptions, WholeChainIsTracedAndTheOutermostDecides) {
    const TestHost host;
    EXPECT_RESULT(vek::Guard(host.Locator(), "context",
                             [] {
                                 try {
                                     VEK_THROW(vek::kNotFound, "item ", 7);
                                 } catch (...) {
                                     std::throw_with_nested(std::out_of_range("outer "));
                                 }
                             }),
                  vek::kOutOfRange);
    EXPECT_THAT(host.Traces().Texts(),
                ElementsAre(HasSubstr("context outer item 7: 0x8000004c (Not found). At tests/vek/error_test.cpp(")));
}

TEST(Exceptions, TextShowsPropertiesAndCallStack) {
    vek::exception error("Broken");
    error.AddProperty("number", 1u);
    error.AddProperty("text", vek::wstring_t(u"wide"));
    error.AddProperty("number", std::uint64_t{255});
    EXPECT_THAT(error.what(),
                HasSubstr("): Broken. Properties:\nnumber=0x00000000000000ff\ntext=wide\nCall stack:\n 0# "));
    EXPECT_THAT(error.what(), ContainsRegex("# vek_test![0-9a-f]{40}![0-9a-f]+\n"));
}

TEST(Exceptions, ALightExceptionShowsItsMessage) {
    try {
        VEK_THROW(vek::kNotSupported, "Refused ", 7);
    } catch (const vek::ResultCodeException& error) {
        EXPECT_THAT(error.what(), HasSubstr("): Refused 7. Properties:\nvek.result=0x80000042"));
    }
}

TEST(Trace, PrefixesNestAndSurviveGrowth) {
    const TestHost host({.traceLevel = vek::TraceLevel::kInfo});
    const auto tracer = vek::MakePrefixedTracer(vek::MakePrefixedTracer(host.Tracer(), "outer"), "inner");
    const std::string text(2000, 'x');
    const auto broken = []() -> int { throw std::bad_alloc(); };

    VEK_TRACE_DEBUG(tracer) << broken();
    EXPECT_THROW(VEK_TRACE_INFO(tracer) << "never committed" << broken(), std::bad_alloc);
    VEK_TRACE_INFO(tracer) << 1 << text << u"ü\xd800";
    EXPECT_THAT(host.Traces().Texts(), ElementsAre("outer\tinner\t1" + text + "ü?"));
}

/// Counts what it is asked, and keeps the last record; with a finest level, it says so.
template <class... Filter>
class CountingTracer final : public vek::Implements<vek::ITracer, Filter...> {
public:
    vek::result_t GetMessageBuffer(vek::TraceLevel level, char** buffer, std::uint32_t size) noexcept override {
        ++asked;
        if (!*buffer && level > vek::TraceLevel::kInfo)
            return vek::kTraceLevelProhibited;
        m_record.resize(size);
        *buffer = m_record.data();
        return vek::kOk;
    }

    vek::result_t CommitMessage(char* buffer, std::uint32_t length) noexcept override {
        last.assign(buffer, length);
        return vek::kOk;
    }

    vek::TraceLevel GetFinestLevel() const noexcept { return vek::TraceLevel::kInfo; }

    int asked = 0;
    std::string last;

private:
    std::string m_record;
};

TEST(Trace, ARefusedLevelCostsNoCallToATracerThatNamesItsFinest) {
    const auto filtering = vek::MakeObject<CountingTracer<vek::ITracerLevelFilter>>();
    const auto plain = vek::MakeObject<CountingTracer<>>();
    for (vek::ITracer* const target :
         {static_cast<vek::ITracer*>(filtering.get()), static_cast<vek::ITracer*>(plain.get())}) {
        const auto tracer = vek::MakePrefixedTracer(vek::MakePrefixedTracer(target, "outer"), "inner");
        VEK_TRACE_DEBUG(tracer) << "off";
        VEK_TRACE_VERBOSE(tracer) << "off";
        VEK_TRACE_INFO(tracer) << "on";
    }
    EXPECT_EQ(filtering->asked, 1);
    EXPECT_EQ(plain->asked, 3);
    EXPECT_EQ(filtering->last, "outer\tinner\ton");
    EXPECT_EQ(plain->last, "outer\tinner\ton");
}

TEST(Trace, AReferenceAsksNothingForALevelThatItsTracerOrAPrefixOverItHasRefused) {
    const auto filtering = vek::MakeObject<CountingTracer<vek::ITracerLevelFilter>>();
    const auto plain = vek::MakeObject<CountingTracer<>>();
    const auto prefixed = vek::MakePrefixedTracer(filtering, "outer");
    for (const vek::TracerRef tracer : {vek::TracerRef(filtering.get()), vek::TracerRef(prefixed.get()),
                                        vek::TracerRef(plain.get()), vek::TracerRef()}) {
        VEK_TRACE_DEBUG(tracer) << "off";
        VEK_TRACE_INFO(tracer) << "on";
    }
    EXPECT_FALSE(vek::TracerRef(prefixed.get()).MayWant(vek::TraceLevel::kDebug));
    EXPECT_EQ(filtering->asked, 2);
    EXPECT_EQ(filtering->last, "outer\ton");
    EXPECT_EQ(plain->asked, 2);
    EXPECT_EQ(plain->last, "on");
}

}  // namespace
}  // namespace wirehub::test
