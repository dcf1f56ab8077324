#include "crypto/loader.h"

#include "crypto/handles.h"
#include "crypto/module_exports.h"
#include "support/process.h"
#include "support/test_host.h"
#include "vek/text/utf.h"

namespace wirehub::test {
namespace {

namespace fs = std::filesystem;
using crypto::CryptoSslLoader;
using testing::HasSubstr;
using testing::Not;
using testing::ThrowsMessage;

const fs::path kCryptoModule = host::DefaultModulePath().replace_filename("crypto_ssl_1_1.so");

bool IsLoaded() {
    return ReadFile("/proc/self/maps").find("crypto_ssl_1_1.so") != std::string::npos;
}

std::string ConfigOf(std::string_view folder) {
    return "\xff\xfe" + std::string(vek::AsText(vek::AsBytes(vek::text::ToWide(folder))));
}

TEST(Loader, TheModuleLinksNoOpenSsl) {
    const auto dynamic = RunProgram({"readelf", "-d", host::DefaultModulePath()}).output;
    EXPECT_THAT(dynamic, AllOf(HasSubstr("libc.so"), Not(HasSubstr("libssl")), Not(HasSubstr("libcrypto"))));
}

TEST(Loader, BindsWhileReferenced) {
    const auto call = [] { return OpenSSL_version(OPENSSL_VERSION); };
    CryptoSslLoader::Instance().Release();
    for (int round = 0; round < 2; ++round) {
        auto first = CryptoSslLoader::AcquireReference();
        auto second = CryptoSslLoader::AcquireReference();
        EXPECT_THAT(call(), HasSubstr("OpenSSL"));
        first.reset();
        EXPECT_TRUE(IsLoaded());
        EXPECT_THAT(call(), HasSubstr("OpenSSL"));
        second.reset();
        EXPECT_FALSE(IsLoaded());
        EXPECT_THROW(call(), std::runtime_error);
    }
}

TEST(Loader, AMissingExportThrows) {
    const CryptoSslLoader::Reference loader;
    CryptoSslLoader::Slot slot;
    EXPECT_THAT([&] { CryptoSslLoader::Instance().RequireFunction("SSL_nothing", slot); },
                ThrowsMessage<std::runtime_error>(
                    "CryptoSSL-loader: Can't resolve address of 'SSL_nothing': system result code: 127"));
}

TEST(Loader, FollowsTheConfigurationFileOrSaysWhatIsWrongWithIt) {
    const TempDir folder;
    const fs::path program = folder / "program";
    fs::copy_file("/proc/self/exe", program);
    fs::create_directories(folder / "good");
    fs::copy_file(kCryptoModule, folder / "good/crypto_ssl_1_1.so");
    fs::create_directories(folder / "odd/crypto_ssl_1_1.so");
    folder.Write("broken/crypto_ssl_1_1.so", "not a library");

    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "Can't load crypto_ssl module: '" + (folder / "crypto_ssl_1_1.so").string() +
                           "'. Error: system result code: 126"},
        {ConfigOf("%FOLDER%/good"), "[  PASSED  ] 1 test"},
        {ConfigOf("%FOLDER%/good/") + "x", "[  PASSED  ] 1 test"},
        {ConfigOf("%FOLDER%/broken"), "broken/crypto_ssl_1_1.so'. Error: system result code: 193"},
        {ConfigOf("%FOLDER%/odd"), "odd/crypto_ssl_1_1.so'. Error: 0x00000001 (False)"},
        {ConfigOf("%FOLDER%/good\n"), "CryptoSSL-loader: Config file contains invalid path: '"},
        {ConfigOf("/%NO_SUCH_NAME%/5%"), "invalid path: '/%NO_SUCH_NAME%/5%/crypto_ssl_1_1.so'. Error: 0x80010102"},
        {"x", "CryptoSSL-loader: Invalid config file size"},
        {std::string(65536, 'x'), "invalid path"},
        {std::string(65537, 'x'), "Invalid config file size"},
    };
    for (const auto& [config, expected] : cases) {
        if (config)
            folder.Write("crypto_ssl.config", *config);
        const auto run = RunProgram({program, "--gtest_filter=Loader.BindsWhileReferenced"},
                                    {.environment = {"FOLDER=" + folder.Path().string()}});
        EXPECT_THAT(run.output, HasSubstr(expected));
    }

    // Files that nobody may open, or whose reading fails, stand in for the configuration file.
    const std::pair<const char*, const char*> unreadable[] = {
        {"/sys/bus/cpu/uevent", "CryptoSSL-loader: Can't open config file"},
        {"/sys/class/net/lo/speed", "CryptoSSL-loader: Failed to read config file"},
    };
    for (const auto& [file, expected] : unreadable) {
        const auto run =
            RunProgram({"unshare", "-rm", "sh", "-c",
                        "mount --bind \"$1\" \"$2\" && exec \"$3\" --gtest_filter=Loader.BindsWhileReferenced", "sh",
                        file, folder / "crypto_ssl.config", program});
        EXPECT_THAT(run.output, HasSubstr(expected)) << run.errors;
    }
}

TEST(CryptoModule, ToleratesAListOfTls13SuitesButNoNonsense) {
    const CryptoSslLoader::Reference loader;
    const crypto::SslContextPtr context(SSL_CTX_new(TLS_client_method()));
    EXPECT_EQ(SSL_CTX_set_cipher_list_orig(context.get(), "TLS_AES_128_GCM_SHA256:!aNULL"), 1);
    EXPECT_EQ(sk_SSL_CIPHER_num(SSL_CTX_get_ciphers(context.get())), 3);
    EXPECT_EQ(SSL_set_cipher_list_orig(crypto::SslPtr(SSL_new(context.get())).get(), "NONSENSE"), 0);
}

}  // namespace
}  // namespace wirehub::test
