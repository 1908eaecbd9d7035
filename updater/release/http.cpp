/*
 * Runs one HTTPS GET over libcurl and feeds its head and body to a ResponseHandler.
 * build_release_client prepares libcurl and an easy handle, which HttpClient owns. HttpClient::get
 * sets the options anew and blocks in curl_easy_perform, which calls on_header, on_body and
 * on_progress on the same thread. Those share a Transfer on the stack of get: a handler's stop and
 * a read time-out are noted there, and get reads these notes afterwards to choose the failure it
 * returns. The two functions at the end put HTTP error statuses into words.
 */
#include "updater/release/http.hpp"

#include <curl/curl.h>

#include <mutex>
#include <utility>

#include "updater/release/roots.hpp"

namespace dizirev::updater {

namespace {

using Clock = std::chrono::steady_clock;

// libcurl's global state is set up once and never torn down: a worker still inside a transfer
// while the program exits must not find the library gone.
bool global_init() {
    static std::once_flag once;
    // The result is kept, so after a failed set-up every later call fails too instead of trying
    // again.
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result == CURLE_OK;
}

// One transfer's bookkeeping, shared with libcurl's callbacks.
struct Transfer {
    CURL* curl = nullptr;
    ResponseHandler* handler = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    std::chrono::milliseconds read_limit{};
    Clock::time_point last_activity = Clock::now();
    curl_off_t last_received = 0;
    bool head_done = false;
    // libcurl's result code says only that a callback ended the transfer; `stopped` and
    // `read_limit_hit` keep the reason.
    bool stopped = false;
    bool read_limit_hit = false;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    t.last_activity = Clock::now();
    const std::string_view line(data, bytes);
    // libcurl passes one whole header line per call, without a terminating zero. The empty line
    // closes a head, and only then are status and length looked up.
    if (line != "\r\n" && line != "\n") {
        return bytes;
    }
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) {
        return bytes;  // an interim head (100 Continue); the final one follows
    }
    t.head_done = true;
    curl_off_t length = -1;
    curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // libcurl gives -1 for an unknown length, which becomes no value; an announced 0 stays a real
    // length.
    const auto announced = length >= 0
                               ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                               : std::nullopt;
    if (t.handler->on_head(status, announced) == Flow::Stop) {
        t.stopped = true;
        return 0;
    }
    return bytes;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    t.last_activity = Clock::now();
    if (t.handler->on_body(std::span<const char>(data, bytes)) == Flow::Stop) {
        t.stopped = true;
        // Unlike a returned 0, this value also aborts when the piece was empty.
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

// Called at least once a second while the transfer runs: the read limit (no byte for that long)
// and the exit cancel flag. libcurl's own low-speed limit is an average, not a silence limit.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    const auto now = Clock::now();
    if (received != t.last_received) {
        t.last_received = received;
        t.last_activity = now;
    }
    // Tested before the read limit, so a cancelled transfer is not reported as a time-out. Relaxed
    // order is enough, as nothing else is read on the strength of the flag.
    if (t.cancel != nullptr && t.cancel->load(std::memory_order_relaxed)) {
        return 1;
    }
    // With a limit of 45,000 ms and the last byte at 10 s, a call at 54 s lets the transfer go on
    // and one at 55 s ends it.
    if (now - t.last_activity >= t.read_limit) {
        t.read_limit_hit = true;
        return 1;
    }
    return 0;
}

std::string failure_detail(CURLcode code, const Transfer& t, const char* buffer) {
    // Checked first because libcurl's own text would name just an aborted callback. The error
    // buffer is next, being more exact than the general text for the code.
    if (t.read_limit_hit) {
        return "read timed out";
    }
    if (buffer[0] != '\0') {
        return buffer;
    }
    return curl_easy_strerror(code);
}

}  // namespace

struct HttpClient::Handle {
    CURL* curl = nullptr;
    ~Handle() {
        if (curl != nullptr) {
            curl_easy_cleanup(curl);
        }
    }
};

HttpClient::HttpClient(std::unique_ptr<Handle> handle, const ClientSettings& settings)
    : handle_(std::move(handle)), settings_(settings) {}
// Defaulted here and not in the header, because unique_ptr needs the complete Handle to delete it.
// A moved-from client has no handle, so get must not be called on it.
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

std::expected<HttpClient, std::string> build_release_client(const ClientSettings& settings) {
    // Addresses the project does not serve are never asked: nothing leaves the machine.
    if (is_placeholder(settings.endpoints)) {
        return std::unexpected(std::string(kNoUpdateServiceText));
    }
    if (!global_init()) {
        return std::unexpected("error building the HTTP client: library initialisation failed");
    }
    auto handle = std::make_unique<HttpClient::Handle>();
    handle->curl = curl_easy_init();
    if (handle->curl == nullptr) {
        return std::unexpected("error building the HTTP client: out of memory");
    }
    return HttpClient(std::move(handle), settings);
}

std::expected<void, HttpFailure> HttpClient::get(const HttpRequest& request,
                                                 ResponseHandler& handler) {
    CURL* curl = handle_->curl;
    // Drops the options of an earlier get, whose pointers led to that call's ended stack frame. It
    // has to come before the options below are set.
    curl_easy_reset(curl);
    Transfer t;
    t.curl = curl;
    t.handler = &handler;
    t.cancel = request.cancel;
    t.read_limit = settings_.read_limit;
    char error_buffer[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Clears a certificate directory built into libcurl as its default, which would otherwise be
    // trusted besides the roots named below.
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
#ifdef DIZIREV_UPDATER_TEST_TRUST
    curl_easy_setopt(curl, CURLOPT_CAINFO, settings_.test_ca_file.c_str());
#else
    const std::string_view roots = built_in_root_certificates();
    // With NOCOPY libcurl reads the certificates in place, so they have to stay valid through the
    // transfer.
    curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
#endif
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings_.connect_limit.count()));
    if (request.total_limit) {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_limit->count()));
    }
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    // Progress calls are off by default; without this line neither the read limit nor the cancel
    // flag would be looked at.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);

    const CURLcode code = curl_easy_perform(curl);
    // Asked before the code, since a stop by the handler also shows up as a libcurl error.
    if (t.stopped) {
        return std::unexpected(HttpFailure{HttpFailureKind::Stopped, {}});
    }
    // A 404 or 500 also counts as success here; judging the status is left to the handler's
    // on_head.
    if (code == CURLE_OK) {
        return {};
    }
    const std::string detail = failure_detail(code, t, error_buffer);
    // A cancelled transfer takes one of these two paths as well, depending on whether the final
    // head had arrived.
    if (t.head_done) {
        return std::unexpected(
            HttpFailure{HttpFailureKind::Reading, "error decoding response body: " + detail});
    }
    return std::unexpected(HttpFailure{HttpFailureKind::Sending, "error sending request for url (" +
                                                                     request.url + "): " + detail});
}

std::string_view reason_phrase(long status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 417:
            return "Expectation Failed";
        case 418:
            return "I'm a teapot";
        case 421:
            return "Misdirected Request";
        case 422:
            return "Unprocessable Entity";
        case 423:
            return "Locked";
        case 424:
            return "Failed Dependency";
        case 425:
            return "Too Early";
        case 426:
            return "Upgrade Required";
        case 428:
            return "Precondition Required";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 451:
            return "Unavailable For Legal Reasons";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        case 506:
            return "Variant Also Negotiates";
        case 507:
            return "Insufficient Storage";
        case 508:
            return "Loop Detected";
        case 510:
            return "Not Extended";
        case 511:
            return "Network Authentication Required";
        default:
            return "";
    }
}

// Meant for 400 to 599: everything under 500 is worded as a client error.
std::string status_failure_text(long status, std::string_view url) {
    std::string text = status < 500 ? "HTTP status client error (" : "HTTP status server error (";
    text += std::to_string(status);
    // A code without a phrase adds no extra blank: 599 gives "HTTP status server error (599) for
    // url (…)".
    if (const auto reason = reason_phrase(status); !reason.empty()) {
        text += ' ';
        text += reason;
    }
    text += ") for url (";
    text += url;
    text += ')';
    return text;
}

}  // namespace dizirev::updater
