// The HTTP client against local HTTP and HTTPS servers: methods, headers, body, bounded
// replies, failures, certificates, cancelling and the environment's proxy.
#include "HttpClient.h"
#include "LocalServer.h"

#include <array>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <curl/curl.h>

namespace vpc::update::test {
namespace {

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The tests choose their proxies themselves.
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                 "ALL_PROXY", "no_proxy", "NO_PROXY"})
            m_env.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
    }
    fs::path folder() const { return fs::path(m_dir.path().toStdString()); }

    static Json::Value Route(const std::string& body, int status = 200) {
        Json::Value route;
        route["body"] = body;
        route["status"] = status;
        return route;
    }

    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};

std::span<const std::uint8_t> Bytes(const std::string& text, size_t length) {
    return {reinterpret_cast<const std::uint8_t*>(text.c_str()), length};
}

TEST_F(HttpClientTest, LowerCasePostSendsBodyWithItsZeroAndSeparateHeaders) {
    LocalServer server(folder());
    ASSERT_TRUE(server.ok());
    Json::Value routes;
    routes["/api/echo"] = Route("{\"ok\":1}");
    server.SetRoutes(routes);

    const std::string body = "app_key=ABCDEFGHIJKLMNOPQRSTUVWXYZ_01234"; // 40 characters
    ASSERT_EQ(body.size(), 40u);
    std::vector<char> reply(64, '\0');
    CHttpClient client;
    const int n = client.HttpRequest("post", server.Url("/api/echo"), Bytes(body, 41), reply);

    EXPECT_EQ(n, 8);
    EXPECT_STREQ(reply.data(), "{\"ok\":1}");
    EXPECT_EQ(client.LastOutcome().statusCode, 200);
    EXPECT_TRUE(client.LastOutcome().complete());
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"].asString(), "POST");
    const std::string sent = FromHex(requests[0]["body_hex"].asString());
    ASSERT_EQ(sent.size(), 41u);
    EXPECT_EQ(sent.substr(0, 40), body);
    EXPECT_EQ(sent[40], '\0');
    // Each header arrives once and on its own, none swallowed by a blank line.
    EXPECT_EQ(HeaderValues(requests[0], "Content-Length"), std::vector<std::string>{"41"});
    EXPECT_EQ(HeaderValues(requests[0], "Content-Type"),
              std::vector<std::string>{"application/x-www-form-urlencoded"});
    EXPECT_EQ(HeaderValues(requests[0], "Accept"),
              std::vector<std::string>{"application/prs.Zemra.v1+json"});
    EXPECT_EQ(HeaderValues(requests[0], "User-Agent"),
              std::vector<std::string>{"WinHTTP Client/1.0"});
    EXPECT_TRUE(HeaderValues(requests[0], "Expect").empty());
}

TEST_F(HttpClientTest, RefusedMethodsAndEmptyUrlSendNothing) {
    LocalServer server(folder());
    ASSERT_TRUE(server.ok());
    struct Case {
        const char* method;
        std::string url;
        int lastError;
    };
    const std::array<Case, 4> cases = {{{"PUT", server.Url("/api/updates"), 87},
                                        {"DELETE", server.Url("/api/updates"), 87},
                                        {"POS", server.Url("/api/updates"), 87},
                                        {"POST", "", 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        std::vector<char> reply(32, '\0');
        CHttpClient client;
        EXPECT_EQ(client.HttpRequest(c.method, c.url, Bytes("a=1", 4), reply), -1);
        EXPECT_EQ(client.LastError(), c.lastError);
        EXPECT_EQ(reply[0], '\0');
    }
    // A GET afterwards is the server's first request: the refused ones never left.
    CHttpClient client;
    std::vector<char> reply(64, '\0');
    EXPECT_EQ(client.HttpRequest("Get", server.Url("/nothing"), {}, reply), 35);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"].asString(), "GET");
    EXPECT_EQ(client.LastOutcome().statusCode, 404);
}

TEST_F(HttpClientTest, NoServerGivesNoLinkServer) {
    std::vector<char> reply(32, '\0');
    CHttpClient client;
    const std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/api/updates";
    EXPECT_EQ(client.HttpRequest("POST", url, Bytes("a=1", 4), reply), 0);
    EXPECT_STREQ(reply.data(), "NO_LINK_SERVER");
    EXPECT_FALSE(client.LastOutcome().sent);
    EXPECT_EQ(client.LastError(), CURLE_COULDNT_CONNECT);

    // A scheme other than http or https is never tried.
    std::vector<char> other(32, '\0');
    EXPECT_EQ(client.HttpRequest("GET", "file:///etc/hostname", {}, other), 0);
    EXPECT_STREQ(other.data(), "NO_LINK_SERVER");
}

TEST_F(HttpClientTest, RepliesAreKeptUpToOneByteLessThanTheBuffer) {
    LocalServer server(folder());
    ASSERT_TRUE(server.ok());
    Json::Value routes;
    routes["/fits"]["body_size"] = 1023;
    routes["/one-more"]["body_size"] = 1024;
    routes["/huge"]["body_size"] = 3 * 1024 * 1024;
    server.SetRoutes(routes);

    struct Case {
        const char* path;
        int result;
        bool tooLong;
    };
    for (const Case& c :
         {Case{"/fits", 1023, false}, Case{"/one-more", 1023, true}, Case{"/huge", 1023, true}}) {
        SCOPED_TRACE(c.path);
        std::vector<char> reply(1024 + 16, '\0');
        const std::span<char> buffer(reply.data(), 1024);
        CHttpClient client;
        EXPECT_EQ(client.HttpRequest("GET", server.Url(c.path), {}, buffer), c.result);
        EXPECT_EQ(client.LastOutcome().replyTooLong, c.tooLong);
        EXPECT_EQ(client.LastOutcome().complete(), !c.tooLong);
        EXPECT_EQ(reply[1022], 'x');
        // Nothing beyond the buffer's last byte was touched.
        for (size_t i = 1023; i < reply.size(); ++i)
            ASSERT_EQ(reply[i], '\0') << i;
    }
}

TEST_F(HttpClientTest, ErrorPagesAndEmptyRepliesAreReturnedButNotComplete) {
    LocalServer server(folder());
    ASSERT_TRUE(server.ok());
    Json::Value routes;
    routes["/error"] = Route("<html>internal error</html>", 500);
    routes["/empty"] = Route("", 200);
    server.SetRoutes(routes);

    CHttpClient client;
    std::vector<char> reply(128, '\0');
    EXPECT_EQ(client.HttpRequest("GET", server.Url("/error"), {}, reply), 27);
    EXPECT_STREQ(reply.data(), "<html>internal error</html>");
    EXPECT_EQ(client.LastOutcome().statusCode, 500);
    EXPECT_FALSE(client.LastOutcome().complete());

    std::vector<char> empty(128, '\0');
    EXPECT_EQ(client.HttpRequest("GET", server.Url("/empty"), {}, empty), 0);
    EXPECT_EQ(empty[0], '\0');
    EXPECT_TRUE(client.LastOutcome().sent);
    EXPECT_EQ(client.LastOutcome().statusCode, 200);
}

TEST_F(HttpClientTest, StalledReplyEndsAtTheReceiveLimit) {
    LocalServer server(folder());
    ASSERT_TRUE(server.ok());
    Json::Value routes;
    routes["/slow"]["stall"] = true;
    server.SetRoutes(routes);

    CHttpClient client;
    client.Settings().receiveTimeoutMs = 1000;
    client.Settings().sendTimeoutMs = 1000;
    std::vector<char> reply(128, '\0');
    EXPECT_EQ(client.HttpRequest("GET", server.Url("/slow"), {}, reply), 0);
    EXPECT_TRUE(client.LastOutcome().sent);
    EXPECT_EQ(client.LastOutcome().curlCode, CURLE_OPERATION_TIMEDOUT);
    EXPECT_FALSE(client.LastOutcome().complete());
    EXPECT_NE(std::string(reply.data()), "NO_LINK_SERVER");

    // Defaults come back with the reset.
    client.ResetHttpSettings();
    EXPECT_EQ(client.Settings().receiveTimeoutMs, 30000);
    EXPECT_EQ(client.Settings().connectTimeoutMs, 60000);
}

TEST_F(HttpClientTest, CancelFlagEndsAStalledRequest) {
    LocalServer server(folder());
    ASSERT_TRUE(server.ok());
    Json::Value routes;
    routes["/slow"]["stall"] = true;
    server.SetRoutes(routes);

    std::atomic<bool> cancel{false};
    CHttpClient client;
    client.SetCancelFlag(&cancel);
    std::vector<char> reply(128, '\0');
    int result = 99;
    std::thread request(
        [&] { result = client.HttpRequest("GET", server.Url("/slow"), {}, reply); });
    const bool arrived = WaitUntil([&] { return server.Requests().size() == 1; });
    cancel = true;
    request.join();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(client.LastOutcome().cancelled);
    EXPECT_EQ(client.LastOutcome().curlCode, CURLE_ABORTED_BY_CALLBACK);
}

TEST_F(HttpClientTest, HttpsTrustsOnlyTheGivenAuthority) {
    TestAuthority trusted(folder(), "trusted");
    TestAuthority stranger(folder(), "stranger");
    ASSERT_TRUE(trusted.ok());
    ASSERT_TRUE(stranger.ok());
    LocalServer good(folder(), &trusted);
    LocalServer forged(folder(), &stranger);
    ASSERT_TRUE(good.ok());
    ASSERT_TRUE(forged.ok());
    Json::Value routes;
    routes["/api/info"] = Route("{\"name\":\"KB\"}");
    good.SetRoutes(routes);
    forged.SetRoutes(routes);

    CHttpClient client;
    client.Settings().caFile = trusted.caFile();
    std::vector<char> reply(128, '\0');
    EXPECT_EQ(client.HttpRequest("GET", good.Url("/api/info"), {}, reply), 13);
    EXPECT_STREQ(reply.data(), "{\"name\":\"KB\"}");

    // A certificate from another authority is refused before anything is sent.
    std::vector<char> refused(128, '\0');
    EXPECT_EQ(client.HttpRequest("GET", forged.Url("/api/info"), {}, refused), 0);
    EXPECT_STREQ(refused.data(), "NO_LINK_SERVER");
    EXPECT_EQ(client.LastOutcome().curlCode, CURLE_PEER_FAILED_VERIFICATION);

    // The system's store does not know the test's authority either.
    client.ResetHttpSettings();
    std::vector<char> system(128, '\0');
    EXPECT_EQ(client.HttpRequest("GET", good.Url("/api/info"), {}, system), 0);
    EXPECT_STREQ(system.data(), "NO_LINK_SERVER");
    EXPECT_TRUE(good.Requests().size() == 1u);
    EXPECT_TRUE(forged.Requests().empty());
}

TEST_F(HttpClientTest, EnvironmentProxyIsTriedOnlyWhenTheDirectRequestCannotBeSent) {
    LocalServer direct(folder());
    LocalServer proxy(folder());
    ASSERT_TRUE(direct.ok());
    ASSERT_TRUE(proxy.ok());
    Json::Value directRoutes;
    directRoutes["/api/echo"] = Route("direct");
    direct.SetRoutes(directRoutes);
    const std::string unreachable =
        "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/api/echo";
    Json::Value proxyRoutes;
    proxyRoutes[unreachable] = Route("through the proxy");
    proxy.SetRoutes(proxyRoutes);
    ScopedEnv proxyEnv("http_proxy", proxy.Url(""));

    CHttpClient client;
    std::vector<char> reply(64, '\0');
    EXPECT_EQ(client.HttpRequest("GET", direct.Url("/api/echo"), {}, reply), 6);
    EXPECT_STREQ(reply.data(), "direct");
    EXPECT_FALSE(client.LastOutcome().viaProxy);
    EXPECT_TRUE(proxy.Requests().empty());

    std::vector<char> viaProxy(64, '\0');
    EXPECT_EQ(client.HttpRequest("GET", unreachable, {}, viaProxy), 17);
    EXPECT_STREQ(viaProxy.data(), "through the proxy");
    EXPECT_TRUE(client.LastOutcome().viaProxy);
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0]["path"].asString(), unreachable);
}

} // namespace
} // namespace vpc::update::test

namespace vpc::update::test {
namespace {

TEST_F(HttpClientTest, SystemProxyFollowsTheProxySettings) {
    EXPECT_EQ(SystemProxyFor("https://update.example/api/updates"), "");
    {
        ScopedEnv https("https_proxy", std::string("http://10.1.2.3:8080"));
        EXPECT_EQ(SystemProxyFor("https://update.example/api/updates"), "http://10.1.2.3:8080");
        // An http URL is not sent through the https proxy.
        EXPECT_EQ(SystemProxyFor("http://update.example/api/updates"), "");
    }
    ScopedEnv http("http_proxy", std::string("http://proxy-user:se%20cret@10.4.5.6:3128"));
    EXPECT_EQ(SystemProxyFor("http://update.example/api/updates"),
              "http://proxy-user:se%20cret@10.4.5.6:3128");
}

} // namespace
} // namespace vpc::update::test
