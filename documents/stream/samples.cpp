/*
 * Carries track samples as raw f32 bytes in both directions. Reading hands out views into the
 * track's own memory, then moves the offset and reports progress, which can stop the job; the
 * copying read is built on top of that. Writing accepts bytes cut at any point, keeps up to three
 * spare ones between calls, and a track is made only from a complete set.
 */
#include "documents/stream/samples.hpp"

#include <bit>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

#include "dsp/pcm.hpp"

namespace dizirev::documents {

namespace {

// Little-endian f32 samples read from bytes of any alignment, one by one, so that a vector can
// append them without being resized (and zero-filled) first.
struct FloatsFromBytes {
    using iterator_category = std::forward_iterator_tag;
    using value_type = float;
    using difference_type = std::ptrdiff_t;
    using pointer = const float*;
    using reference = float;

    const std::byte* at = nullptr;

    float operator*() const {
        float v = 0.0f;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    FloatsFromBytes& operator++() {
        at += sizeof(float);
        return *this;
    }
    FloatsFromBytes operator++(int) {
        FloatsFromBytes before = *this;
        at += sizeof(float);
        return before;
    }
    // Equality compares addresses, so the end of a range must lie a whole number of floats past
    // its start, or stepping would miss it.
    friend bool operator==(const FloatsFromBytes&, const FloatsFromBytes&) = default;
};

}  // namespace

static_assert(std::endian::native == std::endian::little,
              "sample streams copy the in-memory f32 representation as little-endian bytes");

std::expected<std::size_t, IoError> Samples::read(std::span<std::byte> buffer) {
    if (buffer.empty()) {
        return 0;
    }
    // The offset has moved and progress is reported before the copy, so a stop leaves the buffer
    // untouched.
    auto bytes = read_in_place(buffer.size());
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    // Nothing is left at the end of the track, and an empty track may have no data pointer to copy
    // from.
    if (!bytes->empty()) {
        std::memcpy(buffer.data(), bytes->data(), bytes->size());
    }
    return bytes->size();
}

std::expected<std::span<const std::byte>, IoError> Samples::read_in_place(std::size_t limit) {
    if (limit == 0) {
        return std::span<const std::byte>();
    }
    const std::uint64_t total = total_bytes();
    const std::uint64_t start = offset_;
    // With 800 bytes in all and the offset at 780, a limit of 64 gives 20; at the end it gives 0,
    // which marks the end of the stream.
    const std::uint64_t count = start >= total ? 0 : std::min<std::uint64_t>(limit, total - start);
    const auto* bytes = reinterpret_cast<const std::byte*>(track_->samples().data());
    // This changes offset_, so the view below is built from the start saved earlier.
    if (auto r = advance(count); !r) {
        return std::unexpected(r.error());
    }
    return std::span(bytes + start, static_cast<std::size_t>(count));
}

std::expected<void, IoError> Samples::advance(std::uint64_t count) {
    const std::uint64_t total = total_bytes();
    // The offset moves before the check, so a stopped read does not put it back.
    offset_ += count;
    // Halfway through pass 1 of 4 this is (0.5 + 1) / 4 = 0.375; passes count from 0.
    const float fraction =
        (static_cast<float>(offset_) / static_cast<float>(total) + static_cast<float>(pass_)) /
        static_cast<float>(passes_);
    if (auto r = progress_.check(fraction); !r) {
        return std::unexpected(r.error());
    }
    return {};
}

std::expected<std::uint64_t, IoError> Samples::seek(SeekFrom from, std::int64_t offset) {
    const std::uint64_t total = total_bytes();
    const std::uint64_t base = from == SeekFrom::Start ? 0
                               : from == SeekFrom::End ? total
                                                       : offset_;
    if (from == SeekFrom::Start && offset < 0) {
        return std::unexpected(io_invalid_input());
    }
    std::uint64_t target = 0;
    if (offset < 0) {
        // Adding 1 before negating keeps the lowest 64-bit value from overflowing: -8 becomes 7,
        // then 8.
        const auto back = static_cast<std::uint64_t>(-(offset + 1)) + 1;
        if (back > base) {
            return std::unexpected(io_invalid_input());
        }
        target = base - back;
    } else {
        const auto ahead = static_cast<std::uint64_t>(offset);
        if (base > std::numeric_limits<std::uint64_t>::max() - ahead) {
            return std::unexpected(io_invalid_input());
        }
        target = base + ahead;
    }
    // The very end is a valid position, anything past it is not; a refused seek leaves the offset
    // as it was.
    if (target > total) {
        return std::unexpected(io_invalid_input());
    }
    offset_ = target;
    return offset_;
}

std::expected<std::uint64_t, IoError> Samples::length() const {
    if (offset_ > total_bytes()) {
        return std::unexpected(io_invalid_input());
    }
    return total_bytes();
}

std::expected<std::uint64_t, IoError> Samples::position() const {
    if (offset_ > total_bytes()) {
        return std::unexpected(io_invalid_input());
    }
    return offset_;
}

std::expected<SampleSink, engine::EngineError> SampleSink::create(std::uint64_t frames,
                                                                  Progress progress) {
    std::vector<float> samples;
    // Checked before doubling, so that frames * 2 cannot wrap around.
    if (frames > samples.max_size() / 2) {
        return std::unexpected(engine::EngineError::AudioTooLarge);
    }
    if (!dsp::reserve_samples(samples, static_cast<std::size_t>(frames * 2))) {
        return std::unexpected(engine::EngineError::AudioTooLarge);
    }
    return SampleSink(std::move(samples), std::move(progress), frames * 2);
}

std::expected<std::size_t, IoError> SampleSink::write(std::span<const std::byte> bytes) {
    const std::size_t n = bytes.size();
    // Room in bytes: with 4 samples expected, 1 stored and 2 bytes pending, it is 3 * 4 - 2 = 10.
    // Refusing anything larger before storing a byte also keeps this subtraction from going below
    // zero later.
    const std::uint64_t room = (expected_ - samples_.size()) * 4 - pending_;
    if (n > room) {
        return std::unexpected(io_invalid_data());
    }
    auto push = [this](const std::byte* four) {
        float value = 0.0f;
        std::memcpy(&value, four, sizeof value);
        samples_.push_back(value);
    };
    // A sample split by the previous call is completed first, to keep the byte order. With 3 bytes
    // pending and 6 arriving, one finishes that sample, four make the next and one is kept.
    while (pending_ > 0 && !bytes.empty()) {
        pending_bytes_[pending_++] = bytes.front();
        bytes = bytes.subspan(1);
        if (pending_ == 4) {
            push(pending_bytes_.data());
            pending_ = 0;
        }
    }
    const std::size_t whole = bytes.size() / 4;
    if (whole > 0) {
        // Appended straight from the bytes, within the reservation: the samples' memory is
        // written once, with no zeros first.
        const FloatsFromBytes first{bytes.data()};
        samples_.insert(samples_.end(), first, FloatsFromBytes{bytes.data() + whole * 4});
        bytes = bytes.subspan(whole * 4);
    }
    // At most three bytes remain, and pending_ is 0 if there are any, so they always fit.
    for (std::byte b : bytes) {
        pending_bytes_[pending_++] = b;
    }
    const float fraction =
        expected_ == 0 ? 1.0f : static_cast<float>(samples_.size()) / static_cast<float>(expected_);
    // The bytes are already stored when a stop is reported here, so the same bytes must not be
    // written again.
    if (auto r = progress_.check(fraction); !r) {
        return std::unexpected(r.error());
    }
    return n;
}

std::expected<engine::SharedTrack, engine::EngineError> SampleSink::finish(SampleSink sink,
                                                                           std::uint32_t rate) {
    // A leftover part of a sample counts as damage, just like a missing sample.
    if (sink.pending_ != 0 || sink.samples_.size() != sink.expected_) {
        return std::unexpected(engine::EngineError::ProjectDamaged);
    }
    return engine::Track::from_interleaved(rate, std::move(sink.samples_));
}

}  // namespace dizirev::documents
