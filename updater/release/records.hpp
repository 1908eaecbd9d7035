#pragma once

// The release feed's wire records and their validation. The update service answers a feed request
// with a `Reply`, which may carry the `Download` record of a newer installer;
// `validate_release_reply` turns a reply body into one of three verdicts and refuses every
// disagreement with what the program knows about itself (product, running version, platform) and
// with the addresses installers may come from, all with one text. An accepted `Download` is what
// the rest of the updater trusts. Pure values and functions; any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "updater/release/semver.hpp"

namespace dizirev::updater {

// The one text for every defect of a reply.
inline constexpr std::string_view kInconsistentReleaseText =
    "The update service returned inconsistent release information.";

// Installers are at most this long (4 GiB).
inline constexpr std::uint64_t kMaxInstallerBytes = std::uint64_t{1} << 32;

enum class ReleasePlatform : std::uint8_t {
    LinuxX64 = 0,
    WindowsX64 = 1,
    MacosUniversal = 2,
};

struct PlatformNames {
    std::string_view platform;
    std::string_view arch;
    std::string_view kind;
    std::string_view suffix;
};

PlatformNames platform_names(ReleasePlatform platform);

// The addresses of the update service and the download host: scheme "https" and host, without a
// trailing "/". The built-in values come from the build (DIZIREV_UPDATE_ENDPOINT,
// DIZIREV_DOWNLOAD_ENDPOINT).
struct ReleaseEndpoints {
    std::string update;
    std::string download;
};

ReleaseEndpoints built_in_endpoints();

// The build's default addresses stand for a service the project does not run yet: a build that
// keeps either of them has no update service, and the updater sends nothing to them.
ReleaseEndpoints placeholder_endpoints();
[[nodiscard]] bool is_placeholder(const ReleaseEndpoints& endpoints);

struct Download {
    std::string version;
    std::string file_name;
    std::uint64_t size = 0;
    std::string sha256;
    std::string url;
    std::string platform;
    std::string arch;
    std::string kind;

    friend bool operator==(const Download&, const Download&) = default;
};

// Verdicts of a check.
struct CheckFailed {
    std::string message;
    friend bool operator==(const CheckFailed&, const CheckFailed&) = default;
};
struct NoUpdate {
    friend bool operator==(const NoUpdate&, const NoUpdate&) = default;
};
struct UpdateOffered {
    Download release;
    friend bool operator==(const UpdateOffered&, const UpdateOffered&) = default;
};
using ReleaseCheckResult = std::variant<CheckFailed, NoUpdate, UpdateOffered>;

// Product identifiers are non-empty and hold only "a"-"z", "0"-"9" and "-".
bool is_product_identifier(std::string_view product);

// {product}-{version}-{suffix}; `version` is printed as given.
std::string installer_file_name(std::string_view product, std::string_view version,
                                ReleasePlatform platform);

// {download}/downloads/{product}/{file name}.
std::string downloads_address(const ReleaseEndpoints& endpoints, std::string_view product,
                              std::string_view file_name);

// {download}/repairs/{product}/{version}/{sha256}/{file name}.
std::string repairs_address(const ReleaseEndpoints& endpoints, std::string_view product,
                            std::string_view version, std::string_view sha256,
                            std::string_view file_name);

// Reads `body` as a `Reply` (unknown keys skipped, declared keys once, strict types, the array
// form accepted) and checks it against the product, the running version and the platform.
// Failure: always kInconsistentReleaseText.
ReleaseCheckResult validate_release_reply(std::string_view product, std::string_view running,
                                          ReleasePlatform platform, std::span<const char> body,
                                          const ReleaseEndpoints& endpoints = built_in_endpoints());

}  // namespace dizirev::updater
