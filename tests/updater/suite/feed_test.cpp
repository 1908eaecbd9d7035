#include <gtest/gtest.h>

#include <string>

#include "tests/support/files.hpp"
#include "tests/updater/suite/replies.hpp"
#include "tests/updater/suite/server.hpp"
#include "updater/release/feed.hpp"

namespace dizirev::updater {
namespace {

using testing::ReplyFields;
using testing::TestServer;

constexpr const char* kFeedPath = "/api/products/dizirev/updates/latest";

class ReleaseFeed : public ::testing::Test {
  protected:
    test_support::ScratchDir scratch_{"dizirev-feed"};
    TestServer server_{scratch_.path() / "server"};

    void serve(const std::string& body, const std::string& route_extra = "") {
        server_.put_body("feed.json", body);
        server_.set_plan(std::string(R"({")") + kFeedPath + R"(":{"body":"feed.json")" +
                         route_extra + "}}");
    }

    ReleaseCheckResult check(const std::string& running = "0.1.1") {
        return check_latest_release("dizirev", running, ReleasePlatform::LinuxX64,
                                    server_.settings());
    }

    static std::string failure(const ReleaseCheckResult& r) {
        const auto* failed = std::get_if<CheckFailed>(&r);
        return failed != nullptr ? failed->message : "(no failure)";
    }
};

TEST_F(ReleaseFeed, OffersTheValidatedReleaseAndSendsTheQueryEncoded) {
    ReplyFields reply;
    reply.current = testing::quoted("0.1.1+build.5");
    serve(reply.json(server_.origin()));
    const auto r = check("0.1.1+build.5");
    ASSERT_TRUE(std::holds_alternative<UpdateOffered>(r)) << failure(r);
    EXPECT_EQ(std::get<UpdateOffered>(r).release, testing::default_download(server_.origin()));
    ASSERT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(server_.requests()[0], std::string(kFeedPath) +
                                         "?currentVersion=0.1.1%2Bbuild.5&platform=linux-x64"
                                         "&arch=x86_64&channel=stable");
}

TEST_F(ReleaseFeed, BodyLimitAtTheBoundaryAndOneByteOver) {
    // A valid reply padded with white space to exactly the limit.
    const std::string reply = ReplyFields{}.json(server_.origin());
    const std::string at_limit = reply + std::string(kMaxFeedReplyBytes - reply.size(), ' ');
    serve(at_limit);
    EXPECT_TRUE(std::holds_alternative<UpdateOffered>(check()));

    serve(at_limit + " ");
    EXPECT_EQ(failure(check()), kFeedTooLargeText);

    // The extra byte in a piece of its own.
    serve(at_limit + " ", R"(,"pieces":[131072,1])");
    EXPECT_EQ(failure(check()), kFeedTooLargeText);
}

TEST_F(ReleaseFeed, RedirectIsNotFollowedAndEmptyBodyIsInconsistent) {
    server_.put_body("moved.html", "<html>moved</html>");
    server_.put_body("feed.json", ReplyFields{}.json(server_.origin()));
    server_.set_plan(std::string(R"({")") + kFeedPath +
                     R"(":{"status":301,"body":"moved.html","headers":{"Location":"/elsewhere"}},)"
                     R"("/elsewhere":{"body":"feed.json"}})");
    EXPECT_EQ(failure(check()), kInconsistentReleaseText);
    EXPECT_EQ(server_.requests().size(), 1u);

    serve("");
    EXPECT_EQ(failure(check()), kInconsistentReleaseText);
}

TEST(FormUrlencode, KeepsUnreservedAndEscapesTheRest) {
    EXPECT_EQ(form_urlencode("0.1.1+b a/\xC3\xA9*-._~"), "0.1.1%2Bb+a%2F%C3%A9*-._%7E");
}

TEST_F(ReleaseFeed, ServerErrorNamesStatusReasonAndTheFullAddress) {
    serve("down", R"(,"status":503)");
    const std::string url = server_.origin() + kFeedPath +
                            "?currentVersion=0.1.1&platform=linux-x64&arch=x86_64&channel=stable";
    EXPECT_EQ(failure(check()),
              "HTTP status server error (503 Service Unavailable) for url (" + url + ")");
    serve("nothing", R"(,"status":404)");
    EXPECT_EQ(failure(check()), "HTTP status client error (404 Not Found) for url (" + url + ")");
}

TEST_F(ReleaseFeed, StalledReplyEndsAtTheTotalLimitNotTheReadLimit) {
    serve("{}", R"(,"stall":true)");
    ClientSettings settings = server_.settings();
    settings.feed_total_limit = std::chrono::milliseconds(600);
    settings.read_limit = std::chrono::minutes(10);
    const auto r = check_latest_release("dizirev", "0.1.1", ReleasePlatform::LinuxX64, settings);
    EXPECT_TRUE(failure(r).starts_with("error decoding response body")) << failure(r);
}

TEST_F(ReleaseFeed, SilenceEndsAtTheReadLimit) {
    serve("{}", R"(,"stall":true)");
    ClientSettings settings = server_.settings();
    settings.feed_total_limit = std::chrono::minutes(10);
    settings.read_limit = std::chrono::milliseconds(600);
    const auto r = check_latest_release("dizirev", "0.1.1", ReleasePlatform::LinuxX64, settings);
    EXPECT_EQ(failure(r), "error decoding response body: read timed out");
}

TEST_F(ReleaseFeed, UntrustedServerAndPlainHttpFailBeforeSending) {
    ClientSettings settings = server_.settings();
    settings.test_ca_file = "/etc/ssl/certs/ca-certificates.crt";  // public roots only
    auto r = check_latest_release("dizirev", "0.1.1", ReleasePlatform::LinuxX64, settings);
    EXPECT_TRUE(failure(r).starts_with("error sending request for url (" + server_.origin()))
        << failure(r);

    settings = server_.settings();
    settings.endpoints.update = "http://127.0.0.1:9";
    r = check_latest_release("dizirev", "0.1.1", ReleasePlatform::LinuxX64, settings);
    EXPECT_TRUE(failure(r).starts_with("error sending request for url (http://127.0.0.1:9/"))
        << failure(r);
    EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace dizirev::updater
