#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "vek/error/guard.h"
#include "vek/trace/prefixed_tracer.h"

/// Compare result codes and show them in hexadecimal, with their texts.
#define EXPECT_RESULT(actual, expected) EXPECT_PRED_FORMAT2(::wirehub::test::SameResult, actual, expected)
#define ASSERT_RESULT(actual, expected) ASSERT_PRED_FORMAT2(::wirehub::test::SameResult, actual, expected)
#define EXPECT_OK(actual) EXPECT_RESULT(actual, ::vek::kOk)
#define ASSERT_OK(actual) ASSERT_RESULT(actual, ::vek::kOk)

namespace wirehub::test {

/// How long a test waits for something that must happen. Only a failing test ever waits this long.
inline constexpr std::uint32_t kPatienceMs = 30'000;
inline constexpr std::chrono::milliseconds kPatience{kPatienceMs};

testing::AssertionResult SameResult(const char* actualText, const char* expectedText, vek::result_t actual,
                                    vek::result_t expected);

/// The result code that an interface would answer for what `body` throws.
template <class Body>
vek::result_t ResultOf(Body body) {
    return vek::Guard(vek::NullTracer(), [&] { (void)body(); });
}

/// Waits for a condition that no event announces, such as another process opening its port. A server of the test
/// that has died ends the wait at once: what it should have done will not come.
[[nodiscard]] bool Eventually(const std::function<bool()>& condition);

}  // namespace wirehub::test
