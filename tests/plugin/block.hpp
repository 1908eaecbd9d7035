// Audio buffers and a ProcessData record for driving `process` from the test host.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "plugin/vst3/abi.hpp"

namespace dizirev::plugin::testing {

namespace v = dizirev::plugin::vst3;

// One process call's worth of stereo buffers with the bus records pointing into them. The object
// must outlive any call that is given its data member.
struct Block {
    std::vector<float> in_l, in_r, out_l, out_r;
    // Members rather than constructor locals, because the bus records keep the address of these
    // arrays.
    float* in_ch[2];
    float* out_ch[2];
    v::AudioBusBuffers in_bus{};
    v::AudioBusBuffers out_bus{};
    v::ProcessData data{};

    // Inputs start silent and outputs at 9.0, so a process call that leaves an output sample
    // unwritten shows up.
    explicit Block(int n, int in_channels = 2, std::int32_t mode = v::kRealtime)
        : in_l(static_cast<std::size_t>(n)),
          in_r(static_cast<std::size_t>(n)),
          out_l(static_cast<std::size_t>(n), 9.0f),
          out_r(static_cast<std::size_t>(n), 9.0f) {
        in_ch[0] = in_l.data();
        in_ch[1] = in_r.data();
        out_ch[0] = out_l.data();
        out_ch[1] = out_r.data();
        in_bus.numChannels = in_channels;
        in_bus.channelBuffers32 = in_ch;
        out_bus.numChannels = 2;
        out_bus.channelBuffers32 = out_ch;
        data.processMode = mode;
        data.symbolicSampleSize = v::kSample32;
        data.numSamples = n;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &in_bus;
        data.outputs = &out_bus;
    }
    // A copy's pointers would still lead into the original's buffers. Deleting it also rules out
    // moving, so collections hold blocks through pointers.
    Block(const Block&) = delete;

    // Reproducible programme-like noise around -12 dBFS, different on each side.
    void fill_noise(std::uint32_t seed) {
        std::mt19937 rng(seed);
        // A deviation of 0.25 is 20 * log10(0.25), about -12 dB.
        std::normal_distribution<float> dist(0.0f, 0.25f);
        for (std::size_t i = 0; i < in_l.size(); ++i) {
            in_l[i] = dist(rng);
            in_r[i] = dist(rng);
        }
    }
    // Compares with exact zero, so even the faintest residue counts as sound.
    bool output_silent() const {
        for (std::size_t i = 0; i < out_l.size(); ++i) {
            if (out_l[i] != 0.0f || out_r[i] != 0.0f)
                return false;
        }
        return true;
    }
};

}  // namespace dizirev::plugin::testing
