// The update check against a real HTTPS server on 127.0.0.1 with
// certificates made by the test: the answer, the server's failures, TLS
// verification, the time-out, the body cap, and the request as the server
// saw it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/threads.hpp"
#include "support/eventually.hpp"
#include "support/https_server.hpp"
#include "support/temp_dir.hpp"
#include "update/update_check.hpp"

namespace trelmar {
namespace {

using test::http_reply;
using test::TestCa;
using test::TestHttpsServer;

constexpr const char* kGoodBody =
    R"({"version":"2.2.0","changelog":["Faster start"],"download_url":"https://www.dravelon.example/downloads"})";
constexpr const char* kLocalNames = "IP:127.0.0.1,DNS:localhost";

class HttpsCheck : public ::testing::Test {
protected:
    void SetUp() override { ca.write_pem(ca_file); }

    UpdateEndpoint endpoint_for(const TestHttpsServer& server, std::string path = "/update") const {
        UpdateEndpoint e;
        e.url = server.url(path);
        e.ca_file = ca_file.string();
        e.timeout = test::kPatience;
        return e;
    }
    static std::string network_error(const UpdateResult& r) {
        const auto* f = std::get_if<HttpFailure>(&r);
        return f != nullptr ? f->text : std::string("(a response)");
    }

    TempDir dir;
    std::filesystem::path ca_file = dir.path() / "ca.pem";
    TestCa ca;
};

// The whole check, on its own thread, as the program runs it.
TEST_F(HttpsCheck, GoodAnswerReachesTheStateAndAsksForAFrame) {
    TestHttpsServer server(ca.issue(kLocalNames), http_reply(200, kGoodBody));
    auto state = make_update_state();
    auto repaint = std::make_shared<RepaintSignal>();
    check_for_updates(state, repaint, endpoint_for(server), start_detached);
    UpdateState seen;
    EXPECT_TRUE(test::eventually([&] {
        seen = state->copy();
        return !seen.checking;
    }));
    EXPECT_FALSE(seen.checking);
    EXPECT_EQ(seen.message, std::nullopt);
    ASSERT_TRUE(seen.info.has_value());
    EXPECT_EQ(*seen.info, (UpdateData{"2.2.0", {"Faster start"}, "https://www.dravelon.example/downloads"}));
    EXPECT_TRUE(seen.update_available);
    // The completion asks for the frame after it has released the lock.
    EXPECT_TRUE(test::eventually([&] { return repaint->take(); }));
}

// GET of the endpoint's path, one Accept header, no body, nothing appended.
TEST_F(HttpsCheck, RequestAsTheServerSawIt) {
    TestHttpsServer server(ca.issue(kLocalNames), http_reply(200, kGoodBody));
    const UpdateResult r = fetch_update(endpoint_for(server));
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(r)) << network_error(r);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& head = requests[0];
    EXPECT_TRUE(head.starts_with("GET /update HTTP/1.1\r\n")) << head;
    EXPECT_TRUE(head.ends_with("\r\n\r\n")) << head;
    std::size_t accepts = 0;
    for (std::size_t at = head.find("\r\nAccept:"); at != std::string::npos; at = head.find("\r\nAccept:", at + 1))
        ++accepts;
    EXPECT_EQ(accepts, 1u) << head;
    EXPECT_NE(head.find("\r\nAccept: */*\r\n"), std::string::npos) << head;
    EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;
    EXPECT_EQ(head.find("User-Agent"), std::string::npos) << head;
    const auto& response = std::get<HttpResponse>(r);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, kGoodBody);
}

TEST_F(HttpsCheck, ServerFailuresAndRedirects) {
    {
        TestHttpsServer server(ca.issue(kLocalNames), http_reply(500, "oops"));
        UpdateState s;
        apply_update_result(s, fetch_update(endpoint_for(server)));
        EXPECT_EQ(s.message, "Server returned 500");
    }
    {
        // Redirects are not followed: the answer is the redirect itself.
        TestHttpsServer server(ca.issue(kLocalNames),
                               http_reply(302, "", "Location: https://127.0.0.1:1/elsewhere\r\n"));
        UpdateState s;
        apply_update_result(s, fetch_update(endpoint_for(server)));
        EXPECT_EQ(s.message, "Server returned 302");
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

TEST_F(HttpsCheck, BodyOverTheCapIsAnInvalidResponse) {
    const std::string body =
        std::string(R"({"version":"2.2.0","changelog":[],"download_url":"u","pad":")") + std::string(4000, 'x') + "\"}";
    TestHttpsServer server(ca.issue(kLocalNames), http_reply(200, body));
    UpdateEndpoint e = endpoint_for(server);
    e.body_cap = 1000;
    UpdateState s;
    apply_update_result(s, fetch_update(e));
    EXPECT_EQ(s.message, "Invalid response");
    e.body_cap = body.size();  // exactly at the cap is accepted
    UpdateState t;
    apply_update_result(t, fetch_update(e));
    EXPECT_EQ(t.message, std::nullopt);
    EXPECT_TRUE(t.update_available);
}

// Verification is on: an unknown issuer and a certificate for another host
// both end in a network error before any request is sent.
TEST_F(HttpsCheck, UntrustedCertificatesAreRefused) {
    {
        TestCa stranger("Someone Else's CA");
        TestHttpsServer server(stranger.issue(kLocalNames), http_reply(200, kGoodBody));
        const UpdateResult r = fetch_update(endpoint_for(server));
        ASSERT_TRUE(std::holds_alternative<HttpFailure>(r));
        EXPECT_NE(network_error(r).find("certificate"), std::string::npos) << network_error(r);
        EXPECT_TRUE(server.requests().empty());
    }
    {
        TestHttpsServer server(ca.issue("DNS:updates.other.example"), http_reply(200, kGoodBody));
        const UpdateResult r = fetch_update(endpoint_for(server));
        ASSERT_TRUE(std::holds_alternative<HttpFailure>(r));
        EXPECT_NE(network_error(r).find("127.0.0.1"), std::string::npos) << network_error(r);
        EXPECT_TRUE(server.requests().empty());
    }
}

TEST_F(HttpsCheck, ClosedPortAndStalledServerAreNetworkErrors) {
    UpdateEndpoint e;
    e.url = "https://127.0.0.1:" + std::to_string(test::closed_port()) + "/update";
    e.ca_file = ca_file.string();
    e.timeout = std::chrono::seconds(2);
    UpdateState s;
    apply_update_result(s, fetch_update(e));
    ASSERT_TRUE(s.message.has_value());
    EXPECT_TRUE(s.message->starts_with("Network error: ")) << *s.message;

    TestHttpsServer stalled(ca.issue(kLocalNames), "", TestHttpsServer::Mode::Stall);
    UpdateEndpoint slow = endpoint_for(stalled);
    slow.timeout = std::chrono::milliseconds(300);
    const auto start = std::chrono::steady_clock::now();
    const UpdateResult r = fetch_update(slow);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(std::holds_alternative<HttpFailure>(r));
    // libcurl names the time-out by the step it cut short: "Operation timed
    // out" while waiting for the answer, "SSL connection timeout" when a
    // loaded machine is still in the handshake at 300 ms.
    const std::string said = network_error(r);
    EXPECT_TRUE(said.find("timed out") != std::string::npos || said.find("timeout") != std::string::npos) << said;
    // The endpoint's 300 ms ended it, not the program's default of 30 s; the
    // bound leaves a loaded machine many seconds of delay.
    EXPECT_LT(took, UpdateEndpoint{}.timeout / 2);
}

}  // namespace
}  // namespace trelmar
