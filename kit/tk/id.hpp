// Stable 64-bit widget ids: the hash of a text, salted by a parent id with a text or a number. The
// same path gives the same id in every frame and every run, so ids key per-widget memory and the
// persisted memory file. ImGui's own ids are 32-bit; `imgui_id` folds ours for the calls that need
// one. Plain values, usable from any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace dizirev::tk {

class Id {
  public:
    constexpr Id() = default;
    static constexpr Id from_value(std::uint64_t value) { return Id(value); }

    // The id of a text at the root.
    static constexpr Id of(std::string_view text) { return Id(mix(hash_text(text, kSeed))); }
    // A child id: this id salted with a text or a number. Salting by the number 1 and by the text
    // "1" give different ids.
    [[nodiscard]] constexpr Id with(std::string_view text) const {
        return Id(mix(hash_text(text, value_ ^ 0x5bd1e995u)));
    }
    [[nodiscard]] constexpr Id with(std::uint64_t number) const {
        return Id(mix(value_ ^ mix(number + 0x9e3779b97f4a7c15ull)));
    }

    [[nodiscard]] constexpr std::uint64_t value() const { return value_; }
    // The 32-bit id ImGui sees for this widget (never 0, which ImGui reads as "no id").
    [[nodiscard]] constexpr std::uint32_t imgui_id() const {
        const auto folded = static_cast<std::uint32_t>(value_ ^ (value_ >> 32));
        return folded == 0 ? 1u : folded;
    }
    [[nodiscard]] constexpr bool is_none() const { return value_ == 0; }

    friend constexpr bool operator==(Id, Id) = default;
    friend constexpr auto operator<=>(Id, Id) = default;

  private:
    constexpr explicit Id(std::uint64_t value) : value_(value) {}

    static constexpr std::uint64_t kSeed = 0xcbf29ce484222325ull;  // FNV-1a offset basis
    // FNV-1a over the bytes, then a finaliser so that short texts spread over all 64 bits.
    static constexpr std::uint64_t hash_text(std::string_view text, std::uint64_t seed) {
        std::uint64_t h = seed;
        for (const char c : text) {
            h ^= static_cast<unsigned char>(c);
            h *= 0x100000001b3ull;
        }
        return h;
    }
    static constexpr std::uint64_t mix(std::uint64_t z) {
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    std::uint64_t value_ = 0;
};

struct IdHash {
    std::size_t operator()(Id id) const { return static_cast<std::size_t>(id.value()); }
};

}  // namespace dizirev::tk
