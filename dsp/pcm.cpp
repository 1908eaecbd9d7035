/*
 * Turns decoded audio into interleaved stereo and recycles the large float arrays that such work
 * leaves behind. The buffer half checks, prints and downmixes an AudioBuffer. The memory half is a
 * process-wide store of spare arrays behind one mutex: reserve_samples draws from it before asking
 * the allocator, then hands the outgrown array to release_samples, which may keep it for a later
 * call. The store's byte total counts capacities and has to change together with its list, under
 * the lock. Arrays being discarded are moved out first, so that their memory is freed after the
 * lock is released.
 */
#include "dsp/pcm.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

namespace dizirev::dsp {

std::uint64_t AudioBuffer::frames() const noexcept {
    const std::uint64_t c = channels.count();
    // Integer division drops a partial frame: 5 stereo samples give 2 frames.
    return c == 0 ? 0 : samples.size() / c;
}

PcmCheck AudioBuffer::validate() const noexcept {
    // Any Multi is refused, even Multi(2), so such a buffer has to go through downmix_to_stereo
    // first. An empty mono or stereo buffer with a non-zero rate passes.
    if (sample_rate == 0 || channels.kind() == Channels::Kind::Multi ||
        (channels.kind() == Channels::Kind::Stereo && samples.size() % 2 != 0)) {
        return PcmCheck::BadShape;
    }
    for (const float s : samples) {
        if (!std::isfinite(s)) {
            return PcmCheck::NonFinite;
        }
    }
    return PcmCheck::Valid;
}

std::string AudioBuffer::debug_text() const {
    std::string out = "AudioBuffer { sample_rate: " + std::to_string(sample_rate) + ", channels: ";
    switch (channels.kind()) {
        case Channels::Kind::Mono:
            out += "Mono";
            break;
        case Channels::Kind::Stereo:
            out += "Stereo";
            break;
        case Channels::Kind::Multi:
            out += "Multi(" + std::to_string(channels.count()) + ")";
            break;
    }
    out += ", samples: [";
    char digits[32];
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (i != 0) {
            out += ", ";
        }
        // to_chars writes the shortest text that reads back as the same float, whatever the
        // locale, and adds no terminating zero, hence the append up to res.ptr.
        const auto res = std::to_chars(digits, digits + sizeof digits, samples[i]);
        out.append(digits, res.ptr);
    }
    out += "], layout: ";
    out += layout == SampleLayout::Interleaved ? "Interleaved" : "Planar";
    out += " }";
    return out;
}

AudioBuffer downmix_to_stereo(AudioBuffer b) {
    AudioBuffer out;
    out.sample_rate = b.sample_rate;
    out.channels = Channels::Stereo;
    out.layout = SampleLayout::Interleaved;

    switch (b.channels.kind()) {
        case Channels::Kind::Stereo:
            // The array is moved across without touching a sample, so an odd trailing sample
            // survives here, whereas the paths below keep whole frames only.
            if (b.layout == SampleLayout::Interleaved) {
                out.samples = std::move(b.samples);
                return out;
            }
            break;  // planar stereo is interleaved below, like a two-channel Multi
        case Channels::Kind::Mono:
            out.samples.reserve(b.samples.size() * 2);
            for (const float s : b.samples) {
                out.samples.push_back(s);
                out.samples.push_back(s);
            }
            return out;
        case Channels::Kind::Multi:
            break;
    }

    const std::uint64_t c = b.channels.count();
    if (c == 0) {
        return out;
    }
    const std::uint64_t frames = b.samples.size() / c;
    const bool planar = b.layout == SampleLayout::Planar;
    // The left side takes the extra channel when the count is odd. With 3 channels, left is (ch0 +
    // ch2) / 2 and right is ch1 / 1; Multi(1) has no right channel, so that side stays 0 instead
    // of dividing by zero.
    const std::uint64_t left_count = (c + 1) / 2;
    const std::uint64_t right_count = c / 2;
    out.samples.resize(frames * 2);
    for (std::uint64_t j = 0; j < frames; ++j) {
        float left = 0.0f;
        float right = 0.0f;
        for (std::uint64_t k = 0; k < c; ++k) {
            // Planar channel k starts at k * frames; interleaved frame j starts at j * c.
            const float s = planar ? b.samples[j + k * frames] : b.samples[j * c + k];
            (k % 2 == 0 ? left : right) += s;
        }
        out.samples[2 * j] = left / static_cast<float>(left_count);
        out.samples[2 * j + 1] = right_count == 0 ? 0.0f : right / static_cast<float>(right_count);
    }
    return out;
}

void advise_large_pages(const void* data, std::size_t bytes) noexcept {
    constexpr std::uintptr_t kPage = std::uintptr_t{2} << 20;
    if (data == nullptr || bytes < 4 * kPage) {
        return;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // The start is rounded up and the end down, so the advice never reaches memory outside the
    // range. For 8 MiB starting 1 MiB past a boundary, the advised part is the 6 MiB from offset 2
    // to offset 8.
    const std::uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (start + bytes) & ~(kPage - 1);
    if (end > first) {
        // Advice: a kernel without the feature, or one that declines, leaves 4 KiB pages.
        (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
}

namespace {

// The arrays kept for reuse, oldest first.
struct SpareSamples {
    std::mutex mutex;
    std::vector<std::vector<float>> arrays;
    // Sum of bytes_of over `arrays`; each insertion or removal adjusts it under `mutex`.
    std::size_t bytes = 0;
};

SpareSamples& spare_samples() {
    static SpareSamples spares;
    return spares;
}

std::size_t bytes_of(const std::vector<float>& v) {
    // Capacity, not size: kept arrays are empty, so their size would count as nothing.
    return v.capacity() * sizeof(float);
}

// The smallest kept array with room for `count` samples and no more than twice that, taken out;
// an empty vector when none fits.
std::vector<float> take_spare(std::size_t count) noexcept {
    // A kept array has at least 16 MiB and may be at most about twice the request, so a request
    // under 8 MiB cannot match and skips the lock.
    if (count * sizeof(float) < kSpareSampleMinBytes / 2) {
        return {};
    }
    SpareSamples& spares = spare_samples();
    const std::lock_guard lock(spares.mutex);
    auto best = spares.arrays.end();
    for (auto it = spares.arrays.begin(); it != spares.arrays.end(); ++it) {
        const std::size_t c = it->capacity();
        if (c >= count && c / 2 <= count && (best == spares.arrays.end() || c < best->capacity())) {
            best = it;
        }
    }
    if (best == spares.arrays.end()) {
        return {};
    }
    std::vector<float> taken = std::move(*best);
    spares.arrays.erase(best);  // moves vectors down: never allocates
    spares.bytes -= bytes_of(taken);
    return taken;
}

}  // namespace

void release_samples(std::vector<float>&& samples) noexcept {
    // An array above the total limit could not stay even alone, so it is turned away before it
    // pushes the others out.
    if (bytes_of(samples) < kSpareSampleMinBytes || bytes_of(samples) > kSpareSampleMaxBytes) {
        return;  // the caller's vector frees it as usual
    }
    SpareSamples& spares = spare_samples();
    // Arrays that make room leave after the lock is given back: freeing a large one is a call
    // into the system.
    std::array<std::vector<float>, kSpareSampleArrays + 1> leaving;
    {
        const std::unique_lock lock(spares.mutex, std::try_to_lock);
        if (!lock.owns_lock()) {
            // Nothing has been moved yet, so the caller's vector still owns its memory.
            return;
        }
        // The extra slot holds the newcomer before the oldest is evicted, so push_back below never
        // reallocates.
        if (spares.arrays.capacity() < kSpareSampleArrays + 1) {
            try {
                spares.arrays.reserve(kSpareSampleArrays + 1);  // once in the process's life
            } catch (const std::bad_alloc&) {
                return;
            }
        }
        samples.clear();
        // Counted before the move, after which `samples` would report no capacity.
        spares.bytes += bytes_of(samples);
        spares.arrays.push_back(std::move(samples));
        std::size_t left = 0;
        // With 300 and 300 MiB kept, a 200 MiB arrival makes 800; dropping the oldest leaves 500,
        // within the 640 limit. The newcomer itself always stays, since it passed the size check
        // above.
        while (spares.arrays.size() > kSpareSampleArrays || spares.bytes > kSpareSampleMaxBytes) {
            spares.bytes -= bytes_of(spares.arrays.front());
            leaving[left++] = std::move(spares.arrays.front());
            spares.arrays.erase(spares.arrays.begin());
        }
    }
}

std::size_t spare_sample_bytes() noexcept {
    SpareSamples& spares = spare_samples();
    const std::lock_guard lock(spares.mutex);
    return spares.bytes;
}

void drop_spare_samples() noexcept {
    // Declared before the lock, so it is destroyed after it and the memory is freed with the mutex
    // released.
    std::array<std::vector<float>, kSpareSampleArrays + 1> leaving;
    SpareSamples& spares = spare_samples();
    const std::lock_guard lock(spares.mutex);
    std::move(spares.arrays.begin(), spares.arrays.end(), leaving.begin());
    spares.arrays.clear();
    spares.bytes = 0;
}

bool reserve_samples(std::vector<float>& samples, std::size_t count) noexcept {
    if (samples.capacity() >= count) {
        return true;
    }
    std::vector<float> room = take_spare(count);
    // A spare that fits skips both the allocation and the advice. On failure `samples` has not
    // been touched yet.
    if (room.capacity() < count) {
        try {
            room.reserve(count);
        } catch (const std::bad_alloc&) {
            return false;
        } catch (const std::length_error&) {
            return false;
        }
        advise_large_pages(room.data(), room.capacity() * sizeof(float));
    }
    room.insert(room.end(), samples.begin(), samples.end());  // within the room: cannot throw
    samples.swap(room);
    // The array the samples leave may serve the next job (a decode that outgrew its first
    // reservation leaves one behind).
    release_samples(std::move(room));
    return true;
}

}  // namespace dizirev::dsp
