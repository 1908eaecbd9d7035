#pragma once

// The updater's one HTTP client, over libcurl with OpenSSL. Every request is HTTPS (any other
// scheme fails before it is sent), certificates and host names are always verified against the
// compiled-in public root authorities (the system store is never consulted), redirects are never
// followed (a 3xx reply reaches the caller as it is), no content encoding is asked for and only
// libcurl's default "Accept: */*" header is sent. Proxies from the usual environment variables
// are honoured. A client serves one request on the calling thread; nothing survives it.
//
// Time limits: connecting, reading (no byte for that long, restarted by every byte of the head
// or the body) and an optional total for the request.
//
// Test builds (the library variant with DIZIREV_UPDATER_TEST_TRUST) may name a PEM file that is
// trusted in place of the built-in roots; the release library has no such setting at all.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "updater/release/records.hpp"

namespace dizirev::updater {

// Everything the updater's network traffic depends on.
struct ClientSettings {
    ReleaseEndpoints endpoints = built_in_endpoints();
    std::chrono::milliseconds connect_limit{10'000};
    std::chrono::milliseconds read_limit{45'000};
    std::chrono::milliseconds feed_total_limit{20'000};
#ifdef DIZIREV_UPDATER_TEST_TRUST
    std::string test_ca_file;
#endif
};

// What a response handler answers after the head or a piece of the body.
enum class Flow : std::uint8_t { Continue, Stop };

// The receiving side of a request. Both calls run on the requesting thread, inside the transfer.
class ResponseHandler {
  public:
    virtual ~ResponseHandler() = default;
    // The final head has arrived: status code and announced length (none without a length).
    virtual Flow on_head(long status, std::optional<std::uint64_t> length) = 0;
    virtual Flow on_body(std::span<const char> piece) = 0;
};

enum class HttpFailureKind : std::uint8_t {
    Sending,  // no reply head: name resolution, connection, TLS, connect or total limit
    Reading,  // after the head: connection lost, read or total limit reached
    Stopped,  // the handler answered Stop; it knows why
};

struct HttpFailure {
    HttpFailureKind kind = HttpFailureKind::Sending;
    std::string message;  // the client's text for the user (empty for Stopped)
};

struct HttpRequest {
    std::string url;
    std::optional<std::chrono::milliseconds> total_limit;
    // Raised to abandon the transfer (program exit); checked at least once a second.
    const std::atomic<bool>* cancel = nullptr;
};

class HttpClient {
  public:
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

    // One GET. Fails with Stopped when the handler stopped it, else with the client's text.
    std::expected<void, HttpFailure> get(const HttpRequest& request, ResponseHandler& handler);

  private:
    friend std::expected<HttpClient, std::string> build_release_client(const ClientSettings&);
    struct Handle;
    explicit HttpClient(std::unique_ptr<Handle> handle, const ClientSettings& settings);

    std::unique_ptr<Handle> handle_;
    ClientSettings settings_;
};

inline constexpr std::string_view kNoUpdateServiceText = "No update service is set for this build.";

// Fails with the client's own text when libcurl or its TLS set-up cannot be initialised, and with
// kNoUpdateServiceText, before any traffic, when the addresses are the placeholders.
std::expected<HttpClient, std::string> build_release_client(const ClientSettings& settings);

// "HTTP status client error (404 Not Found) for url (…)" for 4xx, "HTTP status server error …"
// for 5xx.
std::string status_failure_text(long status, std::string_view url);

// The standard reason phrase of a status code ("" for codes without one).
std::string_view reason_phrase(long status);

}  // namespace dizirev::updater
