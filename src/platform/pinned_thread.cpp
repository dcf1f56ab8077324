#include "platform/pinned_thread.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <thread>

namespace platform {
namespace {

/// One more reference on this binary; null when it is the program itself.
void* PinThisBinary() noexcept {
    Dl_info binary{};
    if (::dladdr(reinterpret_cast<void*>(&PinThisBinary), &binary) == 0)
        return nullptr;
    return ::dlopen(binary.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

/// Called from here, dlclose could unmap the code that it returns to. So the C library calls it, as the thread ends.
void UnpinAtThreadExit(void* binary) noexcept {
    void* const close = reinterpret_cast<void*>(&::dlclose);
    abi::__cxa_thread_atexit(reinterpret_cast<void (*)(void*)>(close), binary, close);
}

}  // namespace

bool StartPinnedThread(std::function<void()> work) noexcept {
    void* const binary = PinThisBinary();
    try {
        std::thread([binary, work = std::move(work)] {
            work();
            if (binary)
                UnpinAtThreadExit(binary);
        }).detach();
        return true;
    } catch (...) {
        if (binary)
            ::dlclose(binary);
        return false;
    }
}

void PinUntilThisThreadEnds() noexcept {
    if (void* const binary = PinThisBinary())
        UnpinAtThreadExit(binary);
}

}  // namespace platform
