#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/library.h"
#include "platform/unique_handle.h"

namespace wirehub::crypto {

/// Keeps the crypto module loaded while anyone holds a reference, and binds OpenSSL's functions from it.
/// Safe from any thread. OpenSSL may be called, and its objects freed, only under a reference.
class CryptoSslLoader {
public:
    /// The address of one function; null until it is first called, and again after the last release.
    using Slot = std::atomic<void*>;

    /// One reference. Declare it before the members that own OpenSSL objects.
    class Reference {
    public:
        Reference() { Instance().Acquire(); }
        Reference(const Reference&) : Reference() {}
        Reference& operator=(const Reference&) noexcept { return *this; }
        ~Reference() { Instance().Release(); }
    };

    using ReferenceHolder = std::unique_ptr<Reference>;

    static CryptoSslLoader& Instance() noexcept { return s_instance; }

    /// A reference that is taken under the process's own identity, whomever the thread impersonates.
    static ReferenceHolder AcquireReference();

    /// Throws std::runtime_error when the crypto module cannot be found or loaded.
    void Acquire();
    void Release() noexcept;

    /// Fills `slot` and returns its value: null when the module lacks the function or is not loaded.
    void* ResolveFunction(const char* name, Slot& slot) noexcept;

    /// As ResolveFunction, but throws std::runtime_error for null.
    void* RequireFunction(const char* name, Slot& slot);

    /// The text of the latest failure.
    std::string LastError() const;

private:
    static constexpr std::size_t kLongestError = 579;

    CryptoSslLoader() = default;

    void LoadModule();
    void UnloadModule() noexcept;
    void StoreLastError(std::string_view text) noexcept;

    static CryptoSslLoader s_instance;

    mutable std::mutex m_mutex;
    platform::UniqueHandle<void, platform::CloseLibrary> m_module;
    std::uint32_t m_referenceCount = 0;
    std::vector<Slot*> m_registry;
    char m_lastError[kLongestError + 1] = {};
};

}  // namespace wirehub::crypto
