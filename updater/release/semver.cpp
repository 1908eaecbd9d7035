/*
 * Parses version texts into numbers and identifier lists and orders them. `parse_semver` cuts the
 * text from the right, build part first, then pre-release, and leaves three dotted numbers; a
 * defect in one part rejects the whole text. The comparisons work on the parsed values:
 * `compare_with_build` extends `compare_precedence`, and both use `compare_identifiers` for the
 * lists.
 */
#include "updater/release/semver.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace dizirev::updater {

namespace {

bool is_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-';
    });
}

// Digits are checked before conversion, so signs and blanks never reach it. "0" passes, "01" does
// not, and a value above the 64-bit range gives none instead of wrapping.
std::optional<std::uint64_t> parse_number(std::string_view s) {
    if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc{} || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return value;
}

// Empty parts are kept: "1..2" gives "1", "" and "2", and an empty text gives one empty part. The
// callers depend on this to reject doubled, leading and trailing dots. The parts are views into
// `s`.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

// Identifiers of a pre-release: numeric ones without leading zeros.
bool parse_identifiers(std::string_view s, bool numeric_rule, std::vector<std::string>& out) {
    for (const std::string_view part : split_dots(s)) {
        if (!is_identifier(part)) {
            return false;
        }
        if (numeric_rule && is_digits(part) && part.size() > 1 && part[0] == '0') {
            return false;
        }
        out.emplace_back(part);
    }
    return true;
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
    // The first difference decides: "rc.9" is below "rc.10" because 9 has fewer digits, and a
    // numeric identifier is below one with letters. Digits are compared as text, so their length
    // has no limit. If the common part is equal, the shorter list is lower, as "alpha" is below
    // "alpha.1".
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const bool a_numeric = is_digits(a[i]);
        const bool b_numeric = is_digits(b[i]);
        if (a_numeric && b_numeric) {
            // Numeric identifiers compare by value; without leading zeros a longer one is larger.
            if (a[i].size() != b[i].size()) {
                return a[i].size() <=> b[i].size();
            }
            if (const auto c = a[i] <=> b[i]; c != 0) {
                return c;
            }
        } else if (a_numeric != b_numeric) {
            return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (const auto c = a[i] <=> b[i]; c != 0) {
            return c;
        }
    }
    return a.size() <=> b.size();
}

}  // namespace

std::string SemVer::core_text() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    // The "+" has to be cut off before "-" is looked for, since build identifiers may contain
    // hyphens: in "1.2.3+a-7" the hyphen starts no pre-release.
    const std::size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        if (!parse_identifiers(text.substr(plus + 1), false, v.build)) {
            return std::nullopt;
        }
        text = text.substr(0, plus);
    }
    const std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        if (!parse_identifiers(text.substr(dash + 1), true, v.pre_release)) {
            return std::nullopt;
        }
        text = text.substr(0, dash);
    }
    const auto parts = split_dots(text);
    if (parts.size() != 3) {
        return std::nullopt;
    }
    const auto major = parse_number(parts[0]);
    const auto minor = parse_number(parts[1]);
    const auto patch = parse_number(parts[2]);
    if (!major || !minor || !patch) {
        return std::nullopt;
    }
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
    if (const auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
        c != 0) {
        return c;
    }
    // Needed before the list comparison, which would rank the empty list lowest and so put 1.0.0
    // below 1.0.0-rc.1.
    if (a.pre_release.empty() != b.pre_release.empty()) {
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    return compare_identifiers(a.pre_release, b.pre_release);
}

std::strong_ordering compare_with_build(const SemVer& a, const SemVer& b) {
    if (const auto c = compare_precedence(a, b); c != 0) {
        return c;
    }
    return compare_identifiers(a.build, b.build);
}

}  // namespace dizirev::updater
