#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <vector>

#include "documents/stream/byte_stream.hpp"
#include "documents/stream/progress.hpp"
#include "engine/core/error.hpp"
#include "engine/core/track.hpp"

namespace dizirev::documents {

// A track's interleaved samples as a readable, seekable stream of little-endian f32 bytes,
// read straight from the shared track (in place, without a copy, for a writer that takes them
// so). Its progress runs through segment `pass` of `passes` equal ones: a save reads each track
// once, hashing and writing it in the same pass.
class Samples final : public ByteSource {
  public:
    Samples(engine::SharedTrack track, Progress progress, std::uint64_t pass, std::uint64_t passes)
        : track_(std::move(track)), progress_(std::move(progress)), pass_(pass), passes_(passes) {}

    std::expected<std::size_t, IoError> read(std::span<std::byte> buffer) override;
    std::expected<std::uint64_t, IoError> seek(SeekFrom from, std::int64_t offset) override;
    // A track's samples never change once it is built.
    bool unchanging() const override { return true; }
    bool in_memory() const override { return true; }
    std::expected<std::span<const std::byte>, IoError> read_in_place(std::size_t limit) override;
    std::expected<std::uint64_t, IoError> length() const;
    std::expected<std::uint64_t, IoError> position() const;

    std::uint64_t total_bytes() const { return track_->samples().size() * sizeof(float); }

  private:
    // Moves on by `count` bytes and reports the progress (a cancelled save fails here).
    std::expected<void, IoError> advance(std::uint64_t count);

    engine::SharedTrack track_;
    Progress progress_;
    std::uint64_t offset_ = 0;
    std::uint64_t pass_;
    std::uint64_t passes_;
};

// Assembles little-endian f32 bytes into the samples of a track of a known length. The whole
// array is reserved once up front, so appending never reallocates.
class SampleSink final : public ByteSink {
  public:
    // "Audio exceeds the memory or duration limit" when room for frames × 2 samples cannot be had.
    static std::expected<SampleSink, engine::EngineError> create(std::uint64_t frames,
                                                                 Progress progress);

    // Takes every byte or none: more than still fits is refused as invalid data.
    std::expected<std::size_t, IoError> write(std::span<const std::byte> bytes) override;

    // The received samples as a track, when exactly the expected count arrived.
    static std::expected<engine::SharedTrack, engine::EngineError> finish(SampleSink sink,
                                                                          std::uint32_t rate);

    std::size_t received() const { return samples_.size(); }

  private:
    SampleSink(std::vector<float> samples, Progress progress, std::uint64_t expected)
        : samples_(std::move(samples)), progress_(std::move(progress)), expected_(expected) {}

    std::vector<float> samples_;
    Progress progress_;
    std::uint64_t expected_;
    std::size_t pending_ = 0;
    std::array<std::byte, 4> pending_bytes_{};
};

}  // namespace dizirev::documents
