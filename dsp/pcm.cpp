#include "dsp/pcm.hpp"

#include <sys/mman.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>

namespace dizirev::dsp {

std::uint64_t AudioBuffer::frames() const noexcept {
    const std::uint64_t c = channels.count();
    return c == 0 ? 0 : samples.size() / c;
}

PcmCheck AudioBuffer::validate() const noexcept {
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
    const std::uint64_t left_count = (c + 1) / 2;
    const std::uint64_t right_count = c / 2;
    out.samples.resize(frames * 2);
    for (std::uint64_t j = 0; j < frames; ++j) {
        float left = 0.0f;
        float right = 0.0f;
        for (std::uint64_t k = 0; k < c; ++k) {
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
    const std::uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (start + bytes) & ~(kPage - 1);
    if (end > first) {
        // Advice: a kernel without the feature, or one that declines, leaves 4 KiB pages.
        (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
}

bool reserve_samples(std::vector<float>& samples, std::size_t count) noexcept {
    if (samples.capacity() >= count) {
        return true;
    }
    std::vector<float> room;
    try {
        room.reserve(count);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    advise_large_pages(room.data(), room.capacity() * sizeof(float));
    room.insert(room.end(), samples.begin(), samples.end());  // within the room: cannot throw
    samples.swap(room);
    return true;
}

}  // namespace dizirev::dsp
