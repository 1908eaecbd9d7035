// UUIDs in their text forms: written as 36 lowercase characters (8-4-4-4-12), read also as 32 bare
// digits, between braces, or after "urn:uuid:", with digits in either case.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace dizirev::documents {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // A random version-4 UUID from the system's random source.
    [[nodiscard]] static Uuid random_v4();

    // Reads any accepted text form. The error text begins "UUID parsing failed: ".
    [[nodiscard]] static std::expected<Uuid, std::string> parse(std::string_view text);

    // The 36-character hyphenated form with lowercase digits, bytes in stored order.
    [[nodiscard]] std::string to_string() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;
};

}  // namespace dizirev::documents
