/*
 * Asks the update service for the latest release and turns its reply into a ReleaseCheckResult.
 * check_latest_release builds the address, runs one GET with a FeedHandler that gathers the body
 * in memory, and passes that body to validate_release_reply. A refused product, a client that
 * cannot be built and a failed transfer each end earlier, as CheckFailed with a text.
 */
#include "updater/release/feed.hpp"

#include <vector>

namespace dizirev::updater {

namespace {

// Collects the reply body; refuses a 4xx/5xx head and a body past the limit.
class FeedHandler final : public ResponseHandler {
  public:
    explicit FeedHandler(const std::string& url) : url_(url) {}

    Flow on_head(long status, std::optional<std::uint64_t>) override {
        if (status >= 400 && status <= 599) {
            failure_ = status_failure_text(status, url_);
            return Flow::Stop;
        }
        return Flow::Continue;  // a 3xx too: its body goes to the validation as it is
    }

    Flow on_body(std::span<const char> piece) override {
        // Tested before appending, so never more than the limit is held, whatever arrives.
        if (body_.size() + piece.size() > kMaxFeedReplyBytes) {
            // With 131,000 bytes held, a piece of 72 just fits the limit of 131,072 and one of 73
            // stops the transfer.
            failure_ = std::string(kFeedTooLargeText);
            body_.clear();
            body_.shrink_to_fit();
            return Flow::Stop;
        }
        body_.insert(body_.end(), piece.begin(), piece.end());
        return Flow::Continue;
    }

    [[nodiscard]] const std::string& failure() const { return failure_; }
    std::vector<char>& body() { return body_; }

  private:
    const std::string& url_;
    std::vector<char> body_;
    std::string failure_;
};

}  // namespace

std::string form_urlencode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // The unsigned value keeps bytes above 0x7F positive, so both kHex indexes stay in 0..15.
        // "1.2.0+b 1" becomes "1.2.0%2Bb+1", and the UTF-8 bytes C3 A9 become "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || byte == '*' || byte == '-' || byte == '.' ||
            byte == '_') {
            out.push_back(c);
        } else if (byte == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
    return out;
}

std::string feed_address(const ReleaseEndpoints& endpoints, std::string_view product,
                         std::string_view running, ReleasePlatform platform) {
    const PlatformNames names = platform_names(platform);
    // The product is inserted as it is, without escaping, so the caller must have checked it
    // first, as check_latest_release does.
    return endpoints.update + "/api/products/" + std::string(product) +
           "/updates/latest?currentVersion=" + form_urlencode(running) +
           "&platform=" + form_urlencode(names.platform) + "&arch=" + form_urlencode(names.arch) +
           "&channel=stable";
}

ReleaseCheckResult check_latest_release(std::string_view product, std::string_view running,
                                        ReleasePlatform platform, const ClientSettings& settings,
                                        const std::atomic<bool>* cancel) {
    // The product becomes a path element unchanged; one that is no identifier never leaves here.
    if (!is_product_identifier(product)) {
        return CheckFailed{std::string(kInconsistentReleaseText)};
    }
    const std::string url = feed_address(settings.endpoints, product, running, platform);
    auto client = build_release_client(settings);
    if (!client) {
        return CheckFailed{client.error()};
    }
    FeedHandler handler(url);
    // The total limit covers the whole request, connecting included. `url` is also borrowed by the
    // handler and has to outlive it.
    const HttpRequest request{url, settings.feed_total_limit, cancel};
    if (auto done = client->get(request, handler); !done) {
        // A Stopped failure has an empty message; the reason is then in the handler.
        return CheckFailed{done.error().kind == HttpFailureKind::Stopped ? handler.failure()
                                                                         : done.error().message};
    }
    return validate_release_reply(product, running, platform, handler.body(), settings.endpoints);
}

}  // namespace dizirev::updater
