#pragma once

// The release feed client: one HTTPS GET to the update service asking whether a newer release of
// the product exists for a platform, its body read under a 128 KiB limit and handed to the reply
// validation, whose verdict is returned unchanged. Runs on the calling (worker) thread until the
// reply is read or a limit ends it; nothing is written, nothing is kept.

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "updater/release/http.hpp"
#include "updater/release/records.hpp"

namespace dizirev::updater {

inline constexpr std::size_t kMaxFeedReplyBytes = 131'072;
inline constexpr std::string_view kFeedTooLargeText = "Update information exceeds the size limit.";

// "{update endpoint}/api/products/{product}/updates/latest?currentVersion=…&platform=…&arch=…
// &channel=stable", the values form-urlencoded.
std::string feed_address(const ReleaseEndpoints& endpoints, std::string_view product,
                         std::string_view running, ReleasePlatform platform);

// application/x-www-form-urlencoded: letters, digits and "*-._" kept, blank as "+", every other
// byte as "%" and two upper-case hexadecimal digits.
std::string form_urlencode(std::string_view text);

// Failures: the client's texts (sending, status 400..599, reading), kFeedTooLargeText, and the
// validation's one text.
ReleaseCheckResult check_latest_release(std::string_view product, std::string_view running,
                                        ReleasePlatform platform,
                                        const ClientSettings& settings = {},
                                        const std::atomic<bool>* cancel = nullptr);

}  // namespace dizirev::updater
