#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "tests/support/files.hpp"
#include "tests/support/release_replies.hpp"
#include "tests/support/update_test_server.hpp"
#include "updater/release/feed.hpp"

namespace dizirev::updater {
namespace {

using testing::ReplyFields;
using testing::TestServer;

// A listening plain TCP socket on a free loopback port that never accepts on its own: a client
// that connected would leave its connection waiting in the queue.
class PlainListener {
  public:
    PlainListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "cannot listen on the loopback interface";
        }
        port_ = ntohs(address.sin_port);
    }
    ~PlainListener() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    PlainListener(const PlainListener&) = delete;
    PlainListener& operator=(const PlainListener&) = delete;

    [[nodiscard]] std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    [[nodiscard]] bool was_connected() const {
        const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            return false;  // EAGAIN: nothing in the queue
        }
        ::close(connection);
        return true;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
};

constexpr const char* kLatestPath = "/api/products/dizirev/updates/latest";

class ReleaseFeed : public ::testing::Test {
  protected:
    test_support::ScratchDir scratch_{"dizirev-feed"};
    TestServer server_{scratch_.path() / "server"};

    void serve(const std::string& body, const std::string& route_extra = "") {
        server_.put_body("feed.json", body);
        server_.set_plan(std::string(R"({")") + kLatestPath + R"(":{"body":"feed.json")" +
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
    EXPECT_EQ(server_.requests()[0], std::string(kLatestPath) +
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
    server_.set_plan(std::string(R"({")") + kLatestPath +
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
    const std::string url = server_.origin() + kLatestPath +
                            "?currentVersion=0.1.1&platform=linux-x64&arch=x86_64&channel=stable";
    EXPECT_EQ(failure(check()),
              "HTTP status server error (503 Service Unavailable) for url (" + url + ")");
    serve("nothing", R"(,"status":404)");
    EXPECT_EQ(failure(check()), "HTTP status client error (404 Not Found) for url (" + url + ")");
}

// The two limits below are real time (libcurl's clock). Each must outlast the connection, the TLS
// handshake and the reply's head, which take tens of milliseconds here and stay well inside it on a
// loaded machine or under a sanitizer; the test then waits the limit out once the head is in.
constexpr auto kStallLimit = std::chrono::seconds(4);

TEST_F(ReleaseFeed, StalledReplyEndsAtTheTotalLimitNotTheReadLimit) {
    serve("{}", R"(,"stall":true)");
    ClientSettings settings = server_.settings();
    settings.feed_total_limit = kStallLimit;
    settings.read_limit = std::chrono::minutes(10);
    const auto r = check_latest_release("dizirev", "0.1.1", ReleasePlatform::LinuxX64, settings);
    EXPECT_TRUE(failure(r).starts_with("error decoding response body")) << failure(r);
}

TEST_F(ReleaseFeed, SilenceEndsAtTheReadLimit) {
    serve("{}", R"(,"stall":true)");
    ClientSettings settings = server_.settings();
    settings.feed_total_limit = std::chrono::minutes(10);
    settings.read_limit = kStallLimit;
    const auto r = check_latest_release("dizirev", "0.1.1", ReleasePlatform::LinuxX64, settings);
    EXPECT_EQ(failure(r), "error decoding response body: read timed out");
}

TEST_F(ReleaseFeed, UntrustedServerAndPlainHttpFailBeforeSending) {
    ClientSettings settings = server_.settings();
    settings.test_ca_file = "/etc/ssl/certs/ca-certificates.crt";  // public roots only
    auto r = check_latest_release("dizirev", "0.1.1", ReleasePlatform::LinuxX64, settings);
    EXPECT_TRUE(failure(r).starts_with("error sending request for url (" + server_.origin()))
        << failure(r);

    // A plain server that listens: the client must refuse the scheme before it connects, so the
    // listener never sees a connection (one that did connect would sit in its queue).
    const PlainListener plain;
    settings = server_.settings();
    settings.endpoints.update = plain.origin();
    r = check_latest_release("dizirev", "0.1.1", ReleasePlatform::LinuxX64, settings);
    EXPECT_TRUE(failure(r).starts_with("error sending request for url (" + plain.origin() + "/"))
        << failure(r);
    EXPECT_FALSE(plain.was_connected());
    EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace dizirev::updater
