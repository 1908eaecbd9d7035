// The block entries against the frame-by-frame entries they stand for: the same calls in the same
// order, cut into blocks of awkward sizes, must give the same bits, the same meters and the same
// state afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "dsp/loudness/programme_loudness.hpp"
#include "dsp/mixbus/chain.hpp"
#include "dsp/params.hpp"
#include "dsp/presets.hpp"

namespace dizirev::dsp {
namespace {

namespace pid = param_id;

struct SetParams {
    Patch patch;
};
struct SetMonitor {
    bool level_match;
    ListenMode mode;
};
// Something done to the chain before the frame at `frame` is processed.
struct Event {
    std::size_t frame;
    std::variant<SetParams, SetMonitor> change;
};

void apply(MixbusChain& chain, const Event& e) {
    if (const auto* p = std::get_if<SetParams>(&e.change)) {
        chain.set_params(p->patch);
    } else {
        const auto& m = std::get<SetMonitor>(e.change);
        chain.set_monitor(m.level_match, m.mode);
    }
}

// Loud, uneven material that keeps the compressor and the limiter working, with a broken sample
// and a silent lead-in.
std::vector<StereoFrame> material(std::size_t frames) {
    std::vector<StereoFrame> x(frames);
    std::uint32_t seed = 7;
    for (std::size_t i = 200; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        const float t = static_cast<float>(i);
        const float burst = (i / 1500) % 2 == 0 ? 1.4f : 0.3f;
        x[i] = {burst * std::sin(0.061f * t) + 0.2f * noise,
                burst * 0.8f * std::sin(0.013f * t + 1.0f) - 0.3f * noise};
    }
    x[frames / 2][0] = std::numeric_limits<float>::quiet_NaN();
    x[frames / 2 + 3][1] = std::numeric_limits<float>::infinity();
    return x;
}

struct Outcome {
    std::vector<StereoFrame> out;
    std::vector<StereoFrame> unmonitored;
    std::vector<std::array<float, 16>> meters;  // after each event's frame and at the end
};

// Frame by frame: metering from frame `meter_from` on (or monitored throughout).
Outcome run_frames(MixbusChain& chain, const std::vector<StereoFrame>& x,
                   const std::vector<Event>& events, bool monitored, std::size_t meter_from) {
    Outcome o;
    std::size_t next = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        while (next < events.size() && events[next].frame == i) {
            o.meters.push_back(chain.meter_snapshot().values());
            apply(chain, events[next++]);
        }
        o.out.push_back(monitored ? chain.process_monitored(x[i])
                                  : chain.process_frame(x[i], i >= meter_from));
        o.unmonitored.push_back(chain.output_frame());
    }
    o.meters.push_back(chain.flush_meters().values());
    return o;
}

// The same in blocks whose sizes cycle through `sizes`, cut at the events and at `meter_from`.
Outcome run_blocks(MixbusChain& chain, const std::vector<StereoFrame>& x,
                   const std::vector<Event>& events, bool monitored, std::size_t meter_from,
                   const std::vector<std::size_t>& sizes) {
    Outcome o;
    o.out.resize(x.size());
    o.unmonitored.resize(x.size());
    std::size_t next = 0;
    std::size_t cycle = 0;
    std::size_t i = 0;
    while (i < x.size()) {
        while (next < events.size() && events[next].frame == i) {
            o.meters.push_back(chain.meter_snapshot().values());
            apply(chain, events[next++]);
        }
        std::size_t end = std::min(x.size(), i + sizes[cycle++ % sizes.size()]);
        if (next < events.size()) {
            end = std::min(end, events[next].frame);
        }
        if (!monitored && i < meter_from) {
            end = std::min(end, meter_from);
        }
        const std::span<const StereoFrame> in(x.data() + i, end - i);
        const std::span<StereoFrame> out(o.out.data() + i, end - i);
        if (monitored) {
            chain.process_monitored_block(in, out, {o.unmonitored.data() + i, end - i});
        } else {
            chain.process_block(in, out, i >= meter_from);
            std::copy(out.begin(), out.end(), o.unmonitored.begin() + static_cast<long>(i));
        }
        i = end;
    }
    o.meters.push_back(chain.flush_meters().values());
    return o;
}

template <typename T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const auto& p, const auto& q) {
               return std::equal(p.begin(), p.end(), q.begin(), [](float u, float v) {
                   return std::bit_cast<std::uint32_t>(u) == std::bit_cast<std::uint32_t>(v);
               });
           });
}

void expect_same(const Outcome& a, const Outcome& b) {
    EXPECT_TRUE(same_bits(a.out, b.out));
    EXPECT_TRUE(same_bits(a.unmonitored, b.unmonitored));
    EXPECT_TRUE(same_bits(a.meters, b.meters));
}

// Sizes that straddle the 8-frame ramp steps, the 64-frame runs, the 128-frame limiter blocks
// and the 384-frame rings.
const std::vector<std::size_t> kAwkwardSizes = {1, 63, 7, 130, 65, 383, 9, 64, 385, 2, 1000};

TEST(MixbusChainBlock, EveryFactoryPresetGivesTheFrameByFrameBits) {
    const std::vector<StereoFrame> x = material(6000);
    const auto& presets = factory_presets();
    for (std::size_t p = 0; p < presets.size(); ++p) {
        SCOPED_TRACE("factory preset " + std::to_string(p));
        // Each preset glides to the next one part-way through.
        const std::vector<Event> events = {{3001, SetParams{presets[(p + 1) % presets.size()]}}};
        MixbusChain a(48000, presets[p]);
        MixbusChain b(48000, presets[p]);
        expect_same(run_frames(a, x, events, false, 384),
                    run_blocks(b, x, events, false, 384, kAwkwardSizes));
        EXPECT_EQ(a.meter_snapshot(), b.meter_snapshot());
    }
}

// Ramps, switch fades and monitor changes that start at awkward offsets, at several rates, on
// the processing and on the monitored path.
TEST(MixbusChainBlock, RampsSwitchesAndMonitorChangesAtAwkwardOffsets) {
    const auto& presets = factory_presets();
    const Patch base = presets[57];
    const auto with = [](Patch p, std::size_t id, float value) {
        p.set_plain(id, value);
        return p;
    };
    const Patch louder = with(base, pid::kInput, 4.5f);
    const Patch bypassed = with(louder, pid::kBypass, 1.0f);
    const Patch unlimited = with(base, pid::kLimiterEnabled, 0.0f);
    const std::vector<Event> events = {
        {0, SetParams{louder}},                         // before the start: no ramp
        {389, SetParams{base}},                         // a ramp from a frame past a ring turn
        {391, SetMonitor{true, ListenMode::Delta}},     // inside that ramp, off its steps
        {1023, SetParams{bypassed}},                    // one frame before a block of 1024
        {1030, SetParams{louder}},                      // the bypass fade turns back
        {2049, SetMonitor{false, ListenMode::Mono}},    //
        {2500, SetParams{unlimited}},                   // the limiter fades out
        {2519, SetMonitor{true, ListenMode::Sides}},    //
        {3199, SetParams{presets[3]}},                  // a new preset mid-ramp
        {3204, SetParams{presets[3]}},                  // the same again: nothing changes
        {4095, SetMonitor{false, ListenMode::Stereo}},  //
    };
    const std::vector<StereoFrame> x = material(5200);
    for (const std::uint32_t rate : {8000u, 44100u, 48000u, 96000u, 384000u}) {
        for (const bool monitored : {false, true}) {
            for (const std::size_t sizes_from : {std::size_t{0}, std::size_t{5}}) {
                SCOPED_TRACE(std::to_string(rate) + (monitored ? " monitored" : " processed") +
                             ", sizes from " + std::to_string(sizes_from));
                std::vector<std::size_t> sizes(
                    kAwkwardSizes.begin() + static_cast<long>(sizes_from), kAwkwardSizes.end());
                MixbusChain a(rate, base);
                MixbusChain b(rate, base);
                expect_same(run_frames(a, x, events, monitored, 700),
                            run_blocks(b, x, events, monitored, 700, sizes));
                EXPECT_EQ(a.monitor_fades(), b.monitor_fades());
                EXPECT_EQ(a.level_match_gain(), b.level_match_gain());
                EXPECT_EQ(a.gain_reduction(), b.gain_reduction());
                EXPECT_EQ(a.colour_input_peak(), b.colour_input_peak());
                EXPECT_EQ(a.dry_frame(), b.dry_frame());
            }
        }
    }
}

// The chain's programme loudness is that of its output frames since the last meter reset, on
// both entries: a reset while the output is silent, one while it is loud (the level match, which
// weighs the same output, keeps its filters' state through it), and one of the whole chain.
TEST(MixbusChainBlock, ProgrammeLoudnessFollowsTheOutputAcrossMeterResets) {
    const std::vector<StereoFrame> x = material(80000);
    const auto floored = [](float lufs) { return lufs > -120.0f ? lufs : -120.0f; };
    for (const bool blocks : {false, true}) {
        SCOPED_TRACE(blocks ? "block entry" : "frame by frame");
        MixbusChain chain(48000, factory_presets()[57]);
        ProgrammeLoudnessMeter reference(48000);
        std::size_t checks = 0;
        for (std::size_t i = 0; i < x.size(); i += 997) {
            if (i == 997 * 8 || i == 997 * 30) {
                chain.reset_meters();
                reference = ProgrammeLoudnessMeter(48000);
            } else if (i == 997 * 50) {
                chain.reset();
                reference = ProgrammeLoudnessMeter(48000);
            } else if (i == 0 || i == 997) {
                chain.reset_meters();  // the output is still silent
            }
            const std::size_t n = std::min<std::size_t>(997, x.size() - i);
            std::vector<StereoFrame> y(n);
            if (blocks) {
                chain.process_block(std::span(x.data() + i, n), y, true);
            } else {
                for (std::size_t k = 0; k < n; ++k) {
                    y[k] = chain.process_frame(x[i + k], true);
                }
            }
            for (const StereoFrame& f : y) {
                reference.push_frame(f[0], f[1]);
            }
            const MeterSnapshot s = chain.meter_snapshot();
            ASSERT_EQ(s.momentary_lufs, floored(reference.momentary())) << "after frame " << i + n;
            ASSERT_EQ(s.short_term_lufs, floored(reference.short_term()))
                << "after frame " << i + n;
            ASSERT_EQ(s.integrated_lufs, floored(reference.integrated()))
                << "after frame " << i + n;
            checks += s.momentary_lufs > -70.0f ? 1 : 0;
        }
        EXPECT_GT(checks, 15u);  // readings were compared, not only the empty meters
    }
}

}  // namespace
}  // namespace dizirev::dsp
