#pragma once

// Semantic versions (Semantic Versioning 2.0.0): major.minor.patch, an optional pre-release after
// "-" and optional build metadata after "+", numeric parts without leading zeros. Pure values;
// any thread.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dizirev::updater {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers, empty when none
    std::vector<std::string> build;        // dot-separated identifiers, empty when none

    // major.minor.patch only.
    [[nodiscard]] std::string core_text() const;
};

// None when `text` is not a semantic version (blanks anywhere included).
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence: major, minor, patch, then pre-release (a version without one ranks above the same
// version with one); build metadata does not count.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

// Precedence, then build metadata as a final tie-break (none below some, then identifier by
// identifier as for pre-releases), so that two different texts never compare equal.
std::strong_ordering compare_with_build(const SemVer& a, const SemVer& b);

}  // namespace dizirev::updater
