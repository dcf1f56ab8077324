#include "support/expect.h"

#include <thread>

#include "support/process.h"
#include "vek/trace/to_text.h"

namespace wirehub::test {

testing::AssertionResult SameResult(const char* actualText, const char*, vek::result_t actual, vek::result_t expected) {
    if (actual == expected)
        return testing::AssertionSuccess();
    using vek::trace::ResultCodeText;
    return testing::AssertionFailure() << vek::trace::ToText(actualText, " is ", ResultCodeText{actual}, ", not ",
                                                             ResultCodeText{expected});
}

bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline || AServerHasEnded())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace wirehub::test
