// Defines every OpenSSL function that the module calls as a forwarder to the crypto module.

#include <openssl/err.h>
#include <openssl/hmac.h>
#include <openssl/ocsp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstdarg>

#include "crypto/loader.h"
#include "crypto/module_exports.h"
#include "vek/scope_exit.h"

namespace {

using wirehub::crypto::CryptoSslLoader;

template <std::size_t Size>
struct ExportName {
    constexpr ExportName(const char (&name)[Size]) { std::copy_n(name, Size, text); }

    char text[Size];
};

template <ExportName Name, class Signature>
class Binding;

template <ExportName Name, class Result, class... Arguments>
class Binding<Name, Result(Arguments...)> {
public:
    static Result Call(Arguments... arguments) {
        void* address = s_slot.load(std::memory_order_acquire);
        if (!address) [[unlikely]]
            address = CryptoSslLoader::Instance().RequireFunction(Name.text, s_slot);
        return reinterpret_cast<Result (*)(Arguments...)>(address)(arguments...);
    }

private:
    static inline CryptoSslLoader::Slot s_slot{};
};

}  // namespace

// An indirect function gives the forwarder OpenSSL's name without repeating its parameters. The resolver runs while the
// module is being relocated, before any sanitizer is ready.
// NOLINTBEGIN(bugprone-macro-parentheses): `name` is an identifier, and decltype((name)) would be a reference.
#define BIND(name)                                                                                     \
    extern "C" __attribute__((no_sanitize("address", "thread", "undefined"))) auto* Resolve_##name() { \
        return &Binding<#name, decltype(name)>::Call;                                                  \
    }                                                                                                  \
    extern "C" [[gnu::ifunc("Resolve_" #name)]] decltype(name) name;
// NOLINTEND(bugprone-macro-parentheses)

#include "crypto/bindings/names.inc"

// Variable arguments cannot be passed on as they are.
void ERR_set_error(int library, int reason, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const vek::ScopeExit end([&] { va_end(arguments); });
    ERR_vset_error(library, reason, format, arguments);
}
