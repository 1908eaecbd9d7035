/*
 * Parses the JSON body of an update reply and decides between an offer, no update and a failure.
 * The read functions fill a local `Reply` by member index, so the key tables and the switches have
 * to keep the same order. `validate_release_reply` then parses both versions, checks the identity
 * fields and compares precedence. For a newer version that is offered, `download_agrees` rebuilds
 * the expected file name and addresses from the caller's inputs and compares them with the record.
 * Nothing is kept between calls.
 */
#include "updater/release/records.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "base/json_reader.hpp"

#ifndef DIZIREV_UPDATE_ENDPOINT
#error "the build gives the update endpoint"
#endif
#ifndef DIZIREV_DOWNLOAD_ENDPOINT
#error "the build gives the download endpoint"
#endif
#if !defined(DIZIREV_PLACEHOLDER_UPDATE_ENDPOINT) || !defined(DIZIREV_PLACEHOLDER_DOWNLOAD_ENDPOINT)
#error "the build gives the placeholder endpoints"
#endif

namespace dizirev::updater {

namespace {

using base::JsonMember;
using base::JsonReader;
using base::UnknownKeys;

struct Reply {
    std::string product;
    std::string current_version;
    std::string latest_version;
    std::string channel;
    bool update_available = false;
    std::optional<Download> download;
};

// The position of a key is the index `read_reply` switches on: "channel" stands at 3, so case 3
// has to fill `channel`. A key moved or inserted here needs the same change there.
constexpr std::array<JsonMember, 6> kReplyMembers{{
    {"product"},
    {"currentVersion"},
    {"latestVersion"},
    {"channel"},
    {"updateAvailable"},
    {"download", true},
}};

constexpr std::array<JsonMember, 8> kDownloadMembers{{
    {"version"},
    {"fileName"},
    {"size"},
    {"sha256"},
    {"url"},
    {"platform"},
    {"arch"},
    {"kind"},
}};

// Works by index like `read_reply`. The default case takes index 7, `kind`; a ninth key added to
// the table would also land there and overwrite `kind` until it gets a case of its own.
bool read_download(JsonReader& r, Download& out) {
    return r.read_record(
        "Download", kDownloadMembers,
        [&](std::size_t i) {
            switch (i) {
                case 0:
                    return r.read_string(out.version);
                case 1:
                    return r.read_string(out.file_name);
                case 2:
                    return r.read_u64(out.size);
                case 3:
                    return r.read_string(out.sha256);
                case 4:
                    return r.read_string(out.url);
                case 5:
                    return r.read_string(out.platform);
                case 6:
                    return r.read_string(out.arch);
                default:
                    return r.read_string(out.kind);
            }
        },
        UnknownKeys::Skip);
}

bool read_reply(JsonReader& r, Reply& out) {
    return r.read_record(
        "Reply", kReplyMembers,
        [&](std::size_t i) {
            switch (i) {
                case 0:
                    return r.read_string(out.product);
                case 1:
                    return r.read_string(out.current_version);
                case 2:
                    return r.read_string(out.latest_version);
                case 3:
                    return r.read_string(out.channel);
                case 4:
                    return r.read_bool(out.update_available);
                default:
                    return r.read_optional(out.download,
                                           [&](Download& d) { return read_download(r, d); });
            }
        },
        UnknownKeys::Skip);
}

// A SHA-256 digest has 32 bytes, hence 64 hex digits. Upper case is refused, so a digest has a
// single spelling, also inside the repair address that contains it.
bool is_lower_hex_digest(std::string_view s) {
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Steps 13 to 18: the offered record agrees with the reply and the platform row.
bool download_agrees(const Download& d, const Reply& reply, const SemVer& latest,
                     std::string_view product, ReleasePlatform platform,
                     const ReleaseEndpoints& endpoints) {
    const PlatformNames names = platform_names(platform);
    // `core_text` prints the three numbers only. The caller has already refused a pre-release or
    // build part, and the parser refuses leading zeros, so this equals the text of the reply's
    // latest version.
    const std::string version = latest.core_text();
    const std::string file_name = installer_file_name(product, version, platform);
    // For product "demo" and version 1.4.0 on Linux the file name is
    // "demo-1.4.0-linux-x64.AppImage", and the url has to be exactly the downloads address ending
    // in it. Linux alone may also use the repairs address. That one is built with the record's own
    // digest, whose form is checked below, so a malformed digest still fails.
    const bool url_ok =
        d.url == downloads_address(endpoints, product, file_name) ||
        (platform == ReleasePlatform::LinuxX64 &&
         d.url == repairs_address(endpoints, product, version, d.sha256, file_name));
    return d.version == reply.latest_version && d.file_name == file_name && url_ok &&
           d.platform == names.platform && d.arch == names.arch && d.kind == names.kind &&
           d.size >= 1 && d.size <= kMaxInstallerBytes && is_lower_hex_digest(d.sha256);
}

}  // namespace

PlatformNames platform_names(ReleasePlatform platform) {
    switch (platform) {
        case ReleasePlatform::LinuxX64:
            return {"linux-x64", "x86_64", "appimage", "linux-x64.AppImage"};
        case ReleasePlatform::WindowsX64:
            return {"windows-x64", "x86_64", "nsis", "windows-x64-setup.exe"};
        case ReleasePlatform::MacosUniversal:
            return {"macos-universal", "universal", "dmg", "macos-universal.dmg"};
    }
    // Reached only by a value outside the enumeration; the four names are then empty.
    return {};
}

ReleaseEndpoints built_in_endpoints() {
    return {DIZIREV_UPDATE_ENDPOINT, DIZIREV_DOWNLOAD_ENDPOINT};
}

ReleaseEndpoints placeholder_endpoints() {
    return {DIZIREV_PLACEHOLDER_UPDATE_ENDPOINT, DIZIREV_PLACEHOLDER_DOWNLOAD_ENDPOINT};
}

bool is_placeholder(const ReleaseEndpoints& endpoints) {
    const ReleaseEndpoints placeholder = placeholder_endpoints();
    return endpoints.update == placeholder.update || endpoints.download == placeholder.download;
}

// Neither "/" nor "." passes, so an identifier stays one segment of the address paths it is put
// into.
bool is_product_identifier(std::string_view product) {
    return !product.empty() && std::all_of(product.begin(), product.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

std::string installer_file_name(std::string_view product, std::string_view version,
                                ReleasePlatform platform) {
    std::string name(product);
    name += '-';
    name += version;
    name += '-';
    name += platform_names(platform).suffix;
    return name;
}

std::string downloads_address(const ReleaseEndpoints& endpoints, std::string_view product,
                              std::string_view file_name) {
    return endpoints.download + "/downloads/" + std::string(product) + "/" + std::string(file_name);
}

std::string repairs_address(const ReleaseEndpoints& endpoints, std::string_view product,
                            std::string_view version, std::string_view sha256,
                            std::string_view file_name) {
    return endpoints.download + "/repairs/" + std::string(product) + "/" + std::string(version) +
           "/" + std::string(sha256) + "/" + std::string(file_name);
}

ReleaseCheckResult validate_release_reply(std::string_view product, std::string_view running,
                                          ReleasePlatform platform, std::span<const char> body,
                                          const ReleaseEndpoints& endpoints) {
    const ReleaseCheckResult failure = CheckFailed{std::string(kInconsistentReleaseText)};
    Reply reply;
    if (!JsonReader::read(std::string_view(body.data(), body.size()),
                          [&](JsonReader& r) { return read_reply(r, reply); })) {
        return failure;
    }
    const auto latest = parse_semver(reply.latest_version);
    const auto current = parse_semver(running);
    // The tests for a failed parse come first, because `latest->` further down needs a value. The
    // running version may be a pre-release such as "2.0.0-rc.1"; the latest one has to be plain.
    if (!latest || !current || !is_product_identifier(product) || reply.product != product ||
        reply.channel != "stable" || reply.current_version != running ||
        !latest->pre_release.empty() || !latest->build.empty()) {
        return failure;
    }
    // One sign of an offer is enough here, so that a half-made offer is not taken for none. With
    // 1.4.0 both running and latest, a set flag or a record is a contradiction and fails.
    const bool offered = reply.update_available || reply.download.has_value();
    if (compare_precedence(*latest, *current) <= 0) {
        return offered ? failure : ReleaseCheckResult{NoUpdate{}};
    }
    // A newer version named without flag and record is consistent, and counts as no update.
    if (!offered) {
        return NoUpdate{};
    }
    if (!reply.download || !reply.update_available ||
        !download_agrees(*reply.download, reply, *latest, product, platform, endpoints)) {
        return failure;
    }
    return UpdateOffered{std::move(*reply.download)};
}

}  // namespace dizirev::updater
