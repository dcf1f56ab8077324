/*
 * Loads the crypto module at the first reference, looks up its functions on demand, and unloads it
 * at the last release. One mutex guards the count, the module handle, the list of filled slots and
 * the error text. The private helpers expect the caller to hold it, and since it is not recursive
 * they must not call the public methods that lock.
 */
#include "crypto/loader.h"

#include <filesystem>

#include "crypto/module_path.h"
#include "vek/security/impersonation.h"

namespace wirehub::crypto {
namespace {

constexpr vek::string_view_t kSystemResult = "system result code: ";

}  // namespace

// Made before the module's other statics and destroyed after them, since they may hold references.
[[gnu::init_priority(101)]] CryptoSslLoader CryptoSslLoader::s_instance;

CryptoSslLoader::ReferenceHolder CryptoSslLoader::AcquireReference() {
    // Lives until the new Reference is built, so a load that this call triggers also runs under
    // the process's identity.
    const vek::security::ScopedRevertToSelf asProcess;
    return std::make_unique<Reference>();
}

void CryptoSslLoader::Acquire() {
    const std::lock_guard lock(m_mutex);
    if (m_referenceCount == 0)
        LoadModule();
    // Counted only after the load succeeded. When LoadModule throws, the count stays zero and the
    // next call tries again.
    ++m_referenceCount;
}

void CryptoSslLoader::Release() noexcept {
    const std::lock_guard lock(m_mutex);
    if (m_referenceCount != 0 && --m_referenceCount == 0)
        UnloadModule();
}

void* CryptoSslLoader::ResolveFunction(const char* name, Slot& slot) noexcept {
    const std::lock_guard lock(m_mutex);
    try {
        // Checked under the lock: a thread that lost the race finds the slot filled. Linking a
        // slot twice would tie the list into a loop.
        if (!slot.load()) {
            void* address = m_module ? platform::FindSymbol(m_module.get(), name) : nullptr;
            if (!address)
                throw LoaderError("Can't resolve address of '", name, "': ", kSystemResult,
                                  m_module ? platform::OsError::kSymbolNotFound : platform::OsError::kModuleNotFound);
            slot.next = std::exchange(m_filled, &slot);
            slot.address = address;
        }
    } catch (const std::exception& error) {
        StoreLastError(error.what());
    }
    return slot.load();
}

void* CryptoSslLoader::RequireFunction(const char* name, Slot& slot) {
    if (void* address = ResolveFunction(name, slot))
        return address;
    // ResolveFunction has let go of the mutex by now, as it must, because LastError takes it
    // again.
    throw std::runtime_error(LastError());
}

std::string CryptoSslLoader::LastError() const {
    const std::lock_guard lock(m_mutex);
    return m_lastError;
}

void CryptoSslLoader::LoadModule() {
    try {
        const std::filesystem::path path = GetModulePath();

        // A bare name would be looked for among the system's libraries, not where it was found.
        platform::OsError error{};
        // An absolute path replaces the "." and stays as it is, while "crypto_ssl_1_1.so" becomes
        // "./crypto_ssl_1_1.so".
        m_module.reset(platform::OpenLibrary(("." / path).c_str(), error));
        if (!m_module)
            throw LoaderError("Can't load crypto_ssl module: '", path.native(), "'. Error: ", kSystemResult, error);
    } catch (const std::exception& error) {
        StoreLastError(error.what());
        throw;
    }
}

void CryptoSslLoader::UnloadModule() noexcept {
    // The slots are emptied before the library closes, so none keeps an address into it. Each link
    // is cleared too, leaving the slot ready to join the list after another load.
    for (Slot* slot = std::exchange(m_filled, nullptr); slot; slot = std::exchange(slot->next, nullptr))
        slot->address = nullptr;
    m_module.reset();
}

void CryptoSslLoader::StoreLastError(std::string_view text) noexcept {
    // Writes to a fixed buffer and so cannot fail. A text of 600 characters is cut to 579, and the
    // zero lands on the last of the 580 places.
    m_lastError[text.copy(m_lastError, kLongestError)] = '\0';
}

}  // namespace wirehub::crypto
