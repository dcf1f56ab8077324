#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/library.h"
#include "platform/unique_handle.h"

namespace wirehub::crypto {

/// Keeps the crypto module loaded while anyone holds a reference, and binds OpenSSL's functions from it.
/// Safe from any thread. OpenSSL may be called, and its objects freed, only under a reference.
class CryptoSslLoader {
public:
    /// The address of one function; null until it is first called, and again after the last release. A slot that is
    /// filled joins the loader's list through its own link, so that binding a function never allocates: a call on a
    /// clean-up path must not fail for want of memory.
    struct Slot {
        void* load(std::memory_order order = std::memory_order_seq_cst) const noexcept { return address.load(order); }

        std::atomic<void*> address = nullptr;
        Slot* next = nullptr;  ///< Guarded by the loader's lock.
    };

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
    Slot* m_filled = nullptr;
    char m_lastError[kLongestError + 1] = {};
};

}  // namespace wirehub::crypto
