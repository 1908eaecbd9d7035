#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dizirev::dsp {

// How many channels a buffer carries: mono, stereo, or any other count.
class Channels {
  public:
    enum class Kind : std::uint8_t { Mono, Stereo, Multi };

    static const Channels Mono;
    static const Channels Stereo;
    static constexpr Channels Multi(std::uint64_t count) noexcept { return {Kind::Multi, count}; }

    constexpr Kind kind() const noexcept { return kind_; }
    // Samples per frame: 1, 2, or the Multi count (which may be 0).
    constexpr std::uint64_t count() const noexcept { return count_; }

    friend constexpr bool operator==(const Channels&, const Channels&) = default;

  private:
    constexpr Channels(Kind kind, std::uint64_t count) noexcept : kind_(kind), count_(count) {}

    Kind kind_;
    std::uint64_t count_;
};

inline constexpr Channels Channels::Mono{Channels::Kind::Mono, 1};
inline constexpr Channels Channels::Stereo{Channels::Kind::Stereo, 2};

enum class SampleLayout : std::uint8_t {
    Interleaved = 0,  // frame after frame, the channels of a frame side by side
    Planar = 1,       // all samples of the first channel, then the second, ...
};

enum class PcmCheck : std::uint8_t { Valid, BadShape, NonFinite };

// Decoded or generated audio before it becomes a playable track.
struct AudioBuffer {
    std::uint32_t sample_rate = 0;
    Channels channels = Channels::Stereo;
    std::vector<float> samples;
    SampleLayout layout = SampleLayout::Interleaved;

    // Whole frames held (a trailing partial frame does not count; 0 for Multi(0)).
    std::uint64_t frames() const noexcept;

    // Whether the WAV writer can take this buffer.
    PcmCheck validate() const noexcept;

    // "AudioBuffer { sample_rate: 48000, channels: Multi(3), samples: [..], layout: Planar }".
    std::string debug_text() const;
};

// Any buffer as interleaved stereo at the same rate. Mono is doubled onto both sides, planar
// stereo is interleaved, and more channels are averaged: even-indexed channels to the left,
// odd-indexed to the right. Pass an rvalue to reuse the samples of a buffer that is already
// interleaved stereo.
AudioBuffer downmix_to_stereo(AudioBuffer buffer);

// Makes room for at least `count` samples without writing the new room; the samples already
// there are copied once into the new memory. A large array of samples is written once, in order,
// and on a fresh page every 4 KiB that first write costs a page fault, dearer than the writing
// itself on a loaded or virtual machine: the room is therefore asked to be backed by 2 MiB pages
// where the kernel offers them (advice only). False, with the samples untouched, when the memory
// cannot be had.
[[nodiscard]] bool reserve_samples(std::vector<float>& samples, std::size_t count) noexcept;

// Large sample arrays that a finished job no longer needs are kept for the next one instead of
// going back to the system: memory the system hands out afresh is zeroed and mapped page by page
// on its first write, which on a loaded or virtual machine costs more than decoding or loading
// into it. `release_samples` keeps an array of at least kSpareSampleMinBytes (at most
// kSpareSampleArrays of them, kSpareSampleMaxBytes in all, the oldest going first); it never
// waits: when another thread is at the spares, the array is simply freed. `reserve_samples`
// takes the smallest kept array that holds `count` without more than doubling it. A kept
// array's old contents are never read: it comes back empty.
inline constexpr std::size_t kSpareSampleMinBytes = std::size_t{16} << 20;
inline constexpr std::size_t kSpareSampleMaxBytes = std::size_t{640} << 20;
inline constexpr std::size_t kSpareSampleArrays = 3;
void release_samples(std::vector<float>&& samples) noexcept;
// The bytes of the arrays kept for reuse, and letting them all go (for tests, and for a program
// that wants its memory back).
std::size_t spare_sample_bytes() noexcept;
void drop_spare_samples() noexcept;

// The same advice for memory already reserved and not yet written: the whole 2 MiB pages inside
// [data, data + bytes). Nothing happens for less than a few of them.
void advise_large_pages(const void* data, std::size_t bytes) noexcept;

}  // namespace dizirev::dsp
