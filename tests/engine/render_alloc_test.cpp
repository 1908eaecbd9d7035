// The render thread's proof: device callbacks that seek, loop, pause, take new settings and play a
// track to its end never allocate or free. Only the realtime calls are counted; what the interface
// does between them (pushing settings, freeing returned records) allocates as it should.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "dsp/params.hpp"
#include "dsp/presets.hpp"
#include "engine/infra/audio/callback_buffer.hpp"
#include "tests/engine/render_player.hpp"
#include "tests/support/allocation_counter.hpp"

namespace dizirev::engine {
namespace {

using test_render::kRate;
using test_render::sine_track;
using test_support::start_counting_allocations;
using test_support::stop_counting_allocations;

namespace pid = dsp::param_id;

TEST(RenderBlock, DeviceCallbacksNeverAllocateOrFree) {
    start_counting_allocations();
    { std::vector<int> probe(3); }
    ASSERT_GT(stop_counting_allocations(), 0u);  // the counter itself works

    RenderSettings settings;
    settings.patch = dsp::factory_presets()[0];
    auto ends = new_playback_session(settings, 0.0f);
    SettingsSender& sender = ends.sender;
    TransportState& transport = *sender.transport();
    CallbackState callback(std::make_unique<RenderState>(kRate, sine_track(kRate),  // 1 s
                                                         std::move(ends.render), MeterHook{}),
                           2, 256);
    std::vector<std::uint8_t> u8(2 * 1000 + 1);
    std::vector<std::int32_t> i32(2 * 512);
    std::vector<float> f32(2 * 300);

    std::uint64_t counted = 0;
    bool ended_once = false;
    bool looped = false;
    std::uint64_t previous_cursor = 0;
    for (int cb = 0; cb < 400; ++cb) {
        // The interface, between callbacks.
        switch (cb) {
            case 10:  // a new sound and monitor
                settings.patch = dsp::factory_presets()[40];
                settings.listen_mode = dsp::ListenMode::Delta;
                settings.level_match = true;
                sender.push(settings);
                break;
            case 30:  // a selection, which loops
                settings.selection = Passage{.start = 0.2f, .end = 0.3f, .loudness = -18.0f};
                sender.push(settings);
                break;
            case 120:  // the selection goes; playback runs on to the end
                settings.selection.reset();
                sender.push(settings);
                break;
            case 200:
                transport.set_playing(false);
                break;
            case 240:
                transport.set_playing(true);
                break;
            default:
                break;
        }
        if (cb >= 50 && cb < 60) {  // a value dragged across several callbacks
            settings.patch.values[pid::kGain] = static_cast<float>(cb - 50) * 0.5f;
            sender.push(settings);
        }
        if (cb == 70 || cb == 130 || cb == 220) {  // seeks while playing, looping and paused
            transport.request_seek(cb == 220 ? 0.9f : 0.6f);
        }
        if (cb > 250 && !transport.playing()) {
            ended_once = true;
            transport.set_playing(true);  // play again from the start
        }

        // The device callback.
        start_counting_allocations();
        switch (cb % 3) {
            case 0:
                render_device_buffer(std::span(u8), callback, kRate);
                break;
            case 1:
                render_device_buffer(std::span(i32), callback, kRate);
                break;
            default:
                render_device_buffer(std::span(f32), callback, kRate);
                break;
        }
        counted += stop_counting_allocations();

        // Inside the selection with no seek asked for, a cursor that went back has wrapped.
        const std::uint64_t cursor = callback.render().play_range()->cursor();
        looped = looped || (cb > 31 && cb < 120 && cb != 70 && cursor < previous_cursor);
        previous_cursor = cursor;
    }
    EXPECT_EQ(counted, 0u);
    EXPECT_TRUE(looped);
    EXPECT_TRUE(ended_once);
}

}  // namespace
}  // namespace dizirev::engine
