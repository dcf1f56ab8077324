/*
 * Checks on both stacks which spellings of a URL's host are refused, which are rewritten, and what
 * of them reaches the Host header, SNI, the request target and the certificate check. Most hosts
 * here need not exist: a local proxy takes the requests and records what the client wrote.
 * FetchThroughTunnel does so for https and leaves the proxy's records in `m_seen`; it also leaves
 * `config` pointing at a proxy that ends with the call, so a later direct fetch must clear that.
 */
#include "support/http_client_fixture.h"
#include "vek/text/utf.h"

namespace wirehub::test {
namespace {

/// The forms in which a URL may write a host, and what each stack makes of them, alike.
class HostForms : public BothStacksTest {
protected:
    HostForms() { options.requestTimeoutMs = options.connectTimeoutMs = 5000; }

    /// Through a proxy that opens every CONNECT tunnel asked for and then speaks TLS with `tls`.
    Answer FetchThroughTunnel(const std::string& url, const PemFiles& tls) {
        const HttpServer proxy(
            [](HttpConnection& connection) {
                const std::optional<SeenRequest> connect = connection.ReadHead();
                if (!connect || connect->method != "CONNECT")
                    return;
                connection.Send("HTTP/1.1 200 Connection established\r\n\r\n");
                if (connection.StartTls() && connection.ReadRequest())
                    connection.Send(Reply(200, "tunnelled"));
            },
            {.tls = tls, .tlsOnAccept = false});
        config.proxySettings = ProxySettings{u"127.0.0.1", proxy.Port(), {}};
        NewClient();
        const Answer answer = Fetch(url);
        m_seen = proxy.Requests();
        return answer;
    }

    // After a tunnel that opened: the CONNECT first, then the request inside it. Each call
    // replaces them.
    std::vector<SeenRequest> m_seen;
};

TEST_P(HostForms, AHostWithAByteThatNoHostHoldsIsRefusedBeforeAnyByteIsSent) {
    const std::string redirect = "http://evil.test HTTP/1.0 x.test/";
    const HttpServer proxy([&](const SeenRequest& request) {
        if (request.target.find("/moved") != request.target.npos)
            return Reply(302, "", "Location: " + redirect + "\r\n");
        if (request.target.find("/away") != request.target.npos)
            return Reply(302, "", "Location: " + redirect.substr(redirect.find("//")) + "\r\n");
        return Reply(200, request.Header("Host").value_or(""));
    });
    config.proxySettings = ProxySettings{u"127.0.0.1", proxy.Port(), {}};
    // Some literals are split because a hex escape would swallow the "b" that follows. An escape
    // is decoded once, so %2541 becomes %41 and still holds a percent sign. Of the numbers at the
    // end, 256 is past a byte, 1.2.3.4.5 has a part too many, 08 is not octal and 0x1ffffffff
    // needs 33 bits.
    const char* const urls[] = {
        "http://x.test HTTP/1.1 y/",
        "https://a b.test/",
        "http://a\x01"
        "b.test/",
        "http://a\tb.test/",
        "http://a\x0b"
        "b.test/",
        "http://a\x0c"
        "b.test/",
        "http://a\x7f"
        "b.test/",
        "http://a<b>.test/",
        "http://a^b.test/",
        "http://a|b.test/",
        "http://a\\b.test/",
        "http://a%20b.test/",
        "http://a%0d%0ab.test/",
        "http://a%2541.test/",
        "http://a%zz.test/",
        // A surrogate written as UTF-8 stands for no character, and has no A-label.
        "http://\xed\xa0\x80.test/",
        "http://\xff.test/",
        "http://[::1 ]/",
        // Brackets hold an IPv6 address, and no name that would be looked up and checked without them.
        "http://[evil.test]/",
        "http://[127.0.0.1]/",
        // A host whose last label is a number is meant as an IPv4 address, and these are none.
        "http://256.0.0.1/",
        "http://1.2.3.4.5/",
        "http://08.1/",
        "http://name.test.0x1ffffffff./",
    };
    for (const char* url : urls) {
        EXPECT_RESULT(Fetch(url).result, kInvalidUrl) << url;
        // Counts connections and not requests, so even an idle connection fails. It has to run
        // before the sound fetches below, which do connect.
        EXPECT_EQ(proxy.Connections(), 0u) << url;
    }

    // An escape that decodes to what a host holds stands for it, as the URL standard reads it.
    const Answer decoded = Fetch("http://a%41.test/");
    ASSERT_OK(decoded.result);
    EXPECT_EQ(decoded.body, "aA.test");

    EXPECT_RESULT(Fetch("http://known.test/moved").result, kInvalidUrl);
    EXPECT_RESULT(Fetch("http://known.test/away").result, kInvalidUrl);
    // The fetch of a%41.test and the two that were redirected; neither redirect led to a request
    // of its own.
    EXPECT_EQ(proxy.Requests().size(), 3u);

    for (const char16_t* name : {u"a b.test", u"a\x01z.test", u"http://a b.test:8080"}) {
        config.proxySettings = ProxySettings{name, proxy.Port(), {}};
        NewClient();
        EXPECT_RESULT(Fetch("http://known.test/").result, kInvalidUrl);
    }
    EXPECT_EQ(proxy.Requests().size(), 3u);
}

TEST_P(HostForms, AnIpv4AddressInAShortFormIsThatAddress) {
    for (const std::string form : {"127.1", "127.0.1", "2130706433", "0x7f.1", "0177.0.0.1", "127.0.0.1."}) {
        SCOPED_TRACE(form);
        const HttpServer byAddress(Echo, {.tls = pki.root.Issue({.extensions = {{"subjectAltName", "IP:127.0.0.1"}}})
                                                     .WriteFiles(pki.folder, "address")});
        const Answer answer = Fetch(LocalUrl(byAddress.Port(), "https://" + form));
        ASSERT_OK(answer.result);
        const SeenRequest request = byAddress.Requests().at(0);
        // SNI carries names and no addresses, so none is sent.
        EXPECT_EQ(request.sni, "");
        EXPECT_EQ(request.Header("Host"), "127.0.0.1:" + std::to_string(byAddress.Port()));
        EXPECT_EQ(answer.effectiveUrl, LocalUrl(byAddress.Port(), "https://127.0.0.1"));

        // The name it is written as is no name at all.
        const HttpServer byName(
            Echo,
            {.tls =
                 pki.root.Issue({.extensions = {{"subjectAltName", "DNS:" + form}}}).WriteFiles(pki.folder, "name")});
        // The certificate names the very text in the URL, but as a DNS name, and the host is
        // checked as an address.
        EXPECT_RESULT(Fetch(LocalUrl(byName.Port(), "https://" + form)).result, kInvalidPeerCertificate);
        EXPECT_EQ(byName.Requests().size(), 0u);
    }
}

TEST_P(HostForms, AFinalDotNamesTheSameHostWhichSniCarriesWithoutIt) {
    const PemFiles localhost =
        pki.root.Issue({.extensions = {{"subjectAltName", "DNS:localhost"}}}).WriteFiles(pki.folder, "localhost");
    const Answer answer = FetchThroughTunnel("https://localhost.:1/", localhost);
    ASSERT_OK(answer.result);
    EXPECT_EQ(answer.body, "tunnelled");
    ASSERT_EQ(m_seen.size(), 2u);
    EXPECT_EQ(m_seen[0].target, "localhost.:1");
    EXPECT_EQ(m_seen[1].sni, "localhost");

    // Just one final dot is allowed for: with two, the certificate for localhost no longer fits.
    EXPECT_RESULT(FetchThroughTunnel("https://localhost..:1/", localhost).result, kInvalidPeerCertificate);

    // A fixed endpoint leaves the server its name in the same way.
    const HttpServer pinned(Echo, {.tls = localhost});
    PinTo(pinned.Port());
    config.proxySettings.reset();
    NewClient();
    ASSERT_OK(Fetch("https://localhost./").result);
    EXPECT_EQ(pinned.Requests().at(0).sni, "localhost");
}

TEST_P(HostForms, AProxysAddressMayBringAPortOfItsOwn) {
    const HttpServer proxy([](const SeenRequest& request) { return Reply(200, request.target); });
    const std::string port = std::to_string(proxy.Port());
    // The settings give port 1 as well, so a fetch succeeds only if the port in the address wins.
    // The echoed target is a whole URL, the form in which a proxy is asked.
    for (const std::string& address : {"127.0.0.1:" + port, "http://127.0.0.1:" + port, "http://127.1:" + port}) {
        config.proxySettings = ProxySettings{vek::text::ToWide(address), 1, {}};
        NewClient();
        const Answer answer = Fetch("http://known.test/");
        ASSERT_OK(answer.result) << address;
        EXPECT_EQ(answer.body, "http://known.test/");
    }
}

TEST_P(HostForms, AnIpv6ZoneStaysOnThisMachine) {
    const HttpServer proxy([](const SeenRequest& request) { return Reply(200, request.Header("Host").value_or("")); });
    config.proxySettings = ProxySettings{u"127.0.0.1", proxy.Port(), {}};
    NewClient();
    // %25 is an escaped percent sign, so the zone is eth0. It names an interface of this machine
    // and means nothing to the proxy, so Host and target go without it, and port 81 stays.
    const Answer answer = Fetch("http://[fe80::1%25eth0]:81/a");
    ASSERT_OK(answer.result);
    EXPECT_EQ(answer.body, "[fe80::1]:81");
    EXPECT_EQ(proxy.Requests().at(0).target, "http://[fe80::1]:81/a");

    const Answer tunnelled =
        FetchThroughTunnel("https://[fe80::1%25eth0]:1/", pki.root.Issue().WriteFiles(pki.folder, "v6"));
    // Just the CONNECT is looked at, so how the handshake inside the tunnel ends does not matter.
    ASSERT_FALSE(m_seen.empty());
    EXPECT_EQ(m_seen[0].target, "[fe80::1]:1");
    EXPECT_EQ(m_seen[0].Header("Host"), "[fe80::1]:1");
}

WIREHUB_ON_BOTH_STACKS(HostForms);

}  // namespace
}  // namespace wirehub::test
