/*
 * Runs client and server sessions against each other under Kerberos, NTLM and Negotiate, with a
 * test KDC supplying the accounts. The tests follow the user's identity from the credentials
 * through the handshake to the server's callback and thread identity, then attack the traffic by
 * altering frames between Seal and Open or between handshake turns. Frames are built by hand from
 * 32-bit words, so the layout is part of what is tested. Since the thread's identity is shared
 * state, the tests that change it also check that it is restored.
 */
#include <linux/capability.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "channel.h"
#include "platform/identity.h"
#include "support/kdc.h"
#include "vek/text/utf.h"

namespace wirehub::test {
namespace {

using namespace vek::remoting;
using enum sspi_package;

constexpr std::uint32_t kHandshake = 0x7cf65bca;
constexpr std::uint32_t kEncrypted = 0xbdf5a393;
constexpr std::uint32_t kEncryptedData = 0x5e6a4659;
constexpr std::uint32_t kNtlmId = 0xc5c886ca;

// Appends the low 32 bits of each number in little-endian order, relying on the machine's own byte
// order. A size_t such as frame.size() - 12 thus becomes a four-byte field.
std::string Words(std::initializer_list<std::size_t> numbers) {
    std::string bytes;
    for (const std::size_t number : numbers)
        bytes.append(reinterpret_cast<const char*>(&number), 4);
    return bytes;
}

std::string UserNameOf(ISspiSessionInfo& session) {
    vek::wstring_t name;
    EXPECT_OK(session.GetUserName(name));
    return std::string(vek::text::Utf16ToUtf8(name));
}

// Records what the session reveals while the callback runs, then answers with verdict. One object
// serves all connections made with guarded, so the fields describe the latest call and a changed
// verdict applies from the next connection on.
struct Doorman final : vek::Implements<ISspiServerCallback> {
    vek::result_t ApproveConnection(ISspiSessionInfo* session) override {
        user = UserNameOf(*session);
        EXPECT_OK(session->GetAuthorityName(authority));
        vek::RecordRef clientInfo;
        EXPECT_OK(session->GetClientInfo(clientInfo));
        port = clientInfo.As<TcpClientInfo>()->remoteEndpoint.port;
        // Read inside the callback, because the thread acts as the client only for that time.
        actedAs = platform::ThreadIdentity().userId;
        return verdict;
    }

    vek::result_t verdict = vek::kOk;
    std::string user;
    vek::wstring_t authority;
    int port = 0;
    uid_t actedAs = -1;
};

/// While it lives, the thread lacks the privilege of acting as another user, as a process that is not root does.
class Unprivileged {
public:
    Unprivileged() { Allow(false); }
    ~Unprivileged() { Allow(true); }

private:
    static void Allow(bool allowed) {
        // Both capabilities have numbers below 32, so the first of the two data structs holds them
        // and the second is written back unchanged.
        constexpr std::uint32_t kActAsOthers = 1u << CAP_SETUID | 1u << CAP_SETGID;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};
        VEK_CHECK(::syscall(SYS_capget, &header, sets) == 0);
        // Only the effective set changes. The permitted set keeps the capabilities, which is what
        // lets the destructor raise them again; masking with it means that a process which never
        // had them asks for nothing new and capset still succeeds.
        sets[0].effective =
            allowed ? sets[0].effective | (sets[0].permitted & kActAsOthers) : sets[0].effective & ~kActAsOthers;
        VEK_CHECK(::syscall(SYS_capset, &header, sets) == 0);
    }
};

// Member order is essential: the initializer of localId may leave the thread acting as user 1, and
// restored undoes that before the name is looked up and the KDC starts.
struct Realm {
    /// An account that this process may act as; where possible, not its own.
    const uid_t localId =
        ::getuid() == 0 && platform::SetThreadIdentity({1, 1}) == platform::OsError::kSuccess ? 1 : ::getuid();
    const platform::OsError restored = platform::SetThreadIdentity(platform::ProcessIdentity());
    const std::string localUser = ::getpwuid(localId)->pw_name;
    Kdc kdc{{localUser, "bin"}};
};

// Realm is the first base, so the KDC exists before SecureTest creates its host and factory, and
// is destroyed after them.
class Sspi : protected Realm, public SecureTest, public testing::WithParamInterface<sspi_package> {
protected:
    SspiClientSecurity As(std::string_view user, std::string_view password = Kdc::kPassword) const {
        return {GetParam(), u"host/localhost",
                SspiCredentials{Encrypted(vek::text::Utf8ToUtf16(user)), Encrypted(vek::text::Utf8ToUtf16(password))}};
    }

    // For a realm R, NTLM reports alice as R\alice, while Kerberos and Negotiate report alice@R.
    std::string FullName(const std::string& user) const {
        return GetParam() == NTLM ? Kdc::kRealm + ('\\' + user) : user + '@' + Kdc::kRealm;
    }

    static std::string ClientOf(const Channel& channel) {
        return UserNameOf(*vek::TryQueryInterface<ISspiSessionInfo>(channel.server.get()));
    }

    const vek::objptr_t<Doorman> doorman = vek::MakeObject<Doorman>();
    const SspiServerSecurity open{GetParam()};
    const SspiServerSecurity guarded{GetParam(), doorman};
};

INSTANTIATE_TEST_SUITE_P(Packages, Sspi, testing::Values(Kerberos, NTLM, Negotiate));

TEST_P(Sspi, ExplicitAndDefaultCredentialsCarryDataBothWays) {
    kdc.LogIn(localUser);
    // One byte per call makes the server and client resume from each possible partial frame.
    const Channel explicitly = Connect(As("WIREHUB.TEST\\alice"), open, 1);
    explicitly.ExpectDataFlows();
    EXPECT_EQ(ClientOf(explicitly), FullName("alice"));
    EXPECT_EQ(ClientOf(Connect(As("alice@wirehub.test"), open)), FullName("alice"));
    // An empty password drops the given name too: the connection is made with the login of
    // localUser, not as alice.
    EXPECT_EQ(ClientOf(Connect(As("alice", ""), open)), FullName(localUser));

    const Channel byDefault = Connect(SspiClientSecurity{GetParam(), u"host/localhost"}, open);
    EXPECT_EQ(ClientOf(byDefault), FullName(localUser));
    EXPECT_EQ(Open(*byDefault.client, Seal(*byDefault.server, "hello")).text, "hello");

    // The trace identifies the user by a number, so that connections can be told apart while names
    // and passwords stay out of it.
    EXPECT_TRUE(host.Traces().Contains("Secure session: user 0x44092b51"));
    EXPECT_FALSE(host.Traces().Contains("alice") || host.Traces().Contains(Kdc::kPassword));
}

TEST_P(Sspi, AWrongPasswordOrAnUnknownUserFailsUnnamed) {
    // With localUser logged in, falling back to the default credentials would succeed, so a
    // failure below also shows that bad explicit credentials cause no such fallback.
    kdc.LogIn(localUser);
    for (const auto& settings : {As("WIREHUB.TEST\\alice", "guess"), As("WIREHUB.TEST\\mallory")})
        EXPECT_TRUE(vek::Failed(ResultOf([&] { VEK_CHECK_RESULT(Connect(settings, open).serverResult); })));
    EXPECT_FALSE(host.Traces().Contains("alice") || host.Traces().Contains("mallory"));
}

TEST_P(Sspi, TheCallbackRunsAsTheClientAndItsRefusalEndsTheSession) {
    const Channel approved = Connect(As(FullName(localUser)), guarded);
    ASSERT_OK(approved.serverResult);
    EXPECT_EQ(std::tie(doorman->user, doorman->authority, doorman->port, doorman->actedAs),
              std::tuple(FullName(localUser), u"WIREHUB.TEST", kClientPort, localId));
    // The impersonation around the callback has to be undone before the handshake returns.
    EXPECT_EQ(platform::ThreadIdentity(), platform::ProcessIdentity());

    ISessionImpersonator* impersonator =
        vek::TryQueryInterface<IImpersonatorProvider>(approved.server.get())->GetImpersonator();
    EXPECT_OK(impersonator->Impersonate());
    EXPECT_EQ(platform::ThreadIdentity().userId, localId);
    // Shutting down in the middle of an impersonation must not strand the thread: Revert still
    // works afterwards, and only a new Impersonate is rejected.
    EXPECT_OK(approved.server->Shutdown());
    EXPECT_OK(impersonator->Revert());
    EXPECT_EQ(platform::ThreadIdentity(), platform::ProcessIdentity());
    EXPECT_RESULT(impersonator->Impersonate(), vek::kInvalidState);
    EXPECT_RESULT(vek::TryQueryInterface<ISessionImpersonator>(approved.client.get())->Impersonate(),
                  vek::kNotSupported);

    doorman->verdict = vek::kProhibited;
    const Channel refused = Connect(As(FullName(localUser)), guarded);
    EXPECT_RESULT(refused.serverResult, vek::kProhibited);
    // A refusal is final: asking again repeats it and does not consult the callback for a better
    // answer.
    EXPECT_RESULT(refused.server->Handshake(), vek::kProhibited);
    // The client may already regard itself as connected, as Seal expects its Encrypt to succeed;
    // the server still delivers nothing.
    EXPECT_RESULT(Open(*refused.server, Seal(*refused.client, "let me in")).result, vek::kInvalidState);

    doorman->verdict = vek::kOk;
    EXPECT_RESULT(Connect(As(FullName("alice")), guarded).serverResult, vek::kUnspecifiedError) << "she has no account";
    // The account bin exists, but becoming it takes privilege. Where localId is the process's own
    // user, the switch was impossible and this fails too.
    EXPECT_RESULT(Connect(As(FullName("bin")), guarded).serverResult,
                  localId == ::getuid() ? vek::kUnspecifiedError : vek::kOk);

    // From here to the end of the test only the process's own user can be acted as. A root process
    // has localId 1 and now fails, while an ordinary one connects as itself and succeeds.
    const Unprivileged unprivileged;
    EXPECT_RESULT(Connect(As(FullName(localUser)), guarded).serverResult,
                  localId == ::getuid() ? vek::kOk : vek::kUnspecifiedError);
    EXPECT_TRUE(host.Traces().Contains("(the process may act as another user)"));
    EXPECT_EQ(platform::ThreadIdentity(), platform::ProcessIdentity());
}

TEST_P(Sspi, OnlyAuthenticBytesAreDelivered) {
    constexpr std::size_t kFirstBuffer = 20;
    // Gives the text that was delivered, with "!" added if decryption ended in failure; "pay 1!"
    // means good data followed by a rejection.
    const auto deliver = [&](const std::function<std::string(std::string)>& tamper) {
        const Channel channel = Connect(As(FullName("alice")), open);
        const Opened opened = Open(*channel.server, tamper(Seal(*channel.client, "pay 1")));
        return opened.text + (vek::Failed(opened.result) ? "!" : "");
    };
    EXPECT_EQ(deliver([](std::string frame) { return frame.back() ^= 8, frame; }), "!");
    // The second copy is a replay: its bytes are genuine, but they have been accepted once
    // already.
    EXPECT_EQ(deliver([](std::string frame) { return frame + frame; }), "pay 1!");
    // The third word counts the bytes after the first 12: four words and the five letters of "pay
    // 9" make 21.
    EXPECT_EQ(deliver([](std::string) { return Words({kEncrypted, kEncryptedData, 21, 0, 1, 5, 1}) + "pay 9"; }), "!");
    EXPECT_EQ(
        deliver([](std::string frame) {
            EXPECT_EQ(frame.substr(0, kFirstBuffer), Words({kEncrypted, kEncryptedData, frame.size() - 12, 0, 2}));
            // Slips an extra buffer of 5 bytes in front of the genuine ones and raises the buffer
            // count from 2 to 3. The insertion adds 13 bytes, so the size field grows from
            // frame.size() - 12 to frame.size() + 1. The untouched rest must not vouch for the
            // added text.
            return Words({kEncrypted, kEncryptedData, frame.size() + 1, 0, 3, 5, 1}) + "pay 9" +
                   frame.substr(kFirstBuffer);
        }),
        "!");
}

class NtlmInside : public Sspi {};
INSTANTIATE_TEST_SUITE_P(Packages, NtlmInside, testing::Values(NTLM, Negotiate));

TEST_P(NtlmInside, CannotBeTalkedDownToWeakKeysOrSignatures) {
    SspiClientSecurity settings = As(FullName("alice"));
    // Without a target name there is no service to request a Kerberos ticket for, so Negotiate
    // carries NTLM messages, which strip searches for.
    settings.targetName.clear();

    // Clears flags in the first message (type 1) or the second, and gives what its receiver says.
    const auto strip = [&](std::uint32_t flags, char type) {
        const Session sides[] = {Client(settings), Server(open)};
        // Both sides are started first: the client queues its opening message, and the server
        // becomes ready to read one.
        for (const Session& side : sides)
            EXPECT_RESULT(side->Handshake(), kSecureInProgress);
        // Even turns carry from client to server, odd ones back. Frames without the wanted message
        // pass unchanged, and an empty frame stops the test instead of looping forever.
        for (int turn = 0;; ++turn) {
            std::string frame = Collect(*sides[turn % 2]);
            VEK_CHECK(!frame.empty());
            // The zero is appended as a character because a literal would end at it; the type
            // follows as the low byte of a little-endian number.
            const std::size_t message = frame.find(std::string("NTLMSSP") + '\0' + type);
            // The flags start at byte 12 of a type 1 message and at byte 20 of type 2, lowest byte
            // first: for 0x80000, only the third byte loses a bit, 0x08.
            for (std::size_t byte = 0; message != frame.npos && byte < sizeof flags; ++byte)
                frame[message + (type == 1 ? 12 : 20) + byte] &= ~(flags >> 8 * byte);
            ISecureSession& receiver = *sides[1 - turn % 2];
            EXPECT_OK(receiver.PutNetworkData(vek::AsBytes(frame)));
            if (const vek::result_t result = receiver.Handshake(); message != frame.npos)
                return result;
        }
    };
    for (const char type : {1, 2}) {
        // The control case clears nothing, so the failures below come from the missing flags and
        // not from the relaying.
        EXPECT_TRUE(vek::Succeeded(strip(0, type)));
        for (const std::uint32_t flags : {0x10u, 0x20u, 0x80000u, 0xa0000000u})
            EXPECT_RESULT(strip(flags, type), vek::kUnspecifiedError) << int{type} << " " << std::hex << flags;
    }
    Connect(settings, open).ExpectDataFlows();
}

class SspiFrames : public Sspi {};
INSTANTIATE_TEST_SUITE_P(Ntlm, SspiFrames, testing::Values(NTLM));

TEST_P(SspiFrames, AreLaidOutAsPeersExpectAndMalformedOnesAreRefused) {
    const Session client = Client(As("alice"));
    ASSERT_RESULT(client->Handshake(), kSecureInProgress);
    const std::string first = Collect(*client);
    EXPECT_THAT(first, testing::StartsWith(Words({kHandshake, kNtlmId, first.size() - 12, 0, 1, first.size() - 28, 2}) +
                                           "NTLMSSP"));

    // In order: a buffer count with no buffers behind it, a payload too short for its fixed
    // fields, a buffer longer than the frame, and a well-formed frame whose four-byte token means
    // nothing to the package.
    const std::pair<std::string, const char*> malformed[] = {
        {Words({kHandshake, kNtlmId, 8, 0, 0xffffffff}), "from_bytes: buffer to small"},
        {Words({kHandshake, kNtlmId, 2}) + "xx", "from_bytes: buffer to small"},
        {Words({kHandshake, kNtlmId, 16, 0, 1, 0xffffffff, 2}), "security buffer size is greater than remaining data"},
        {Words({kHandshake, kNtlmId, 20, 0, 1, 4, 2, 0}), "sspi token process error"},
    };
    const auto answer = [&](const std::string& frame) {
        const Session server = Server(open);
        EXPECT_OK(server->PutNetworkData(vek::AsBytes(frame)));
        // The first call reports progress even though the frame is already waiting; the second
        // reads it, and the third has to repeat that outcome.
        EXPECT_RESULT(server->Handshake(), kSecureInProgress);
        const vek::result_t result = server->Handshake();
        EXPECT_RESULT(server->Handshake(), result);
        return result;
    };
    for (const auto& [frame, trace] : malformed) {
        // Traces pile up across the cases and two of them expect the same text, so only a rising
        // count proves that this frame caused it.
        const std::size_t before = host.Traces().Count(trace);
        EXPECT_TRUE(vek::Failed(answer(frame)));
        EXPECT_GT(host.Traces().Count(trace), before) << trace;
    }
    for (const std::string& header : {Words({1, kNtlmId, 0}), Words({kHandshake, kEncryptedData, 0}),
                                      Words({kEncrypted, kNtlmId, 0}), Words({kHandshake, 7, 0})})
        EXPECT_RESULT(answer(header), vek::kInvalidSignature);
    // The full length is 0xfffffff8 + 12 = 4294967300, which does not fit in 32 bits. A wrapped
    // sum would be 4, and the 20 bytes at hand would pass for a complete frame.
    EXPECT_RESULT(answer(Words({kHandshake, kNtlmId, 0xfffffff8, 0, 0})), kSecureInProgress);
    EXPECT_TRUE(host.Traces().Contains("20 of 4294967300 bytes are received already"));
}

}  // namespace
}  // namespace wirehub::test
