#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include "dsp/mixbus/chain.hpp"
#include "dsp/presets.hpp"
#include "engine/infra/audio/callback_buffer.hpp"
#include "tests/engine/render_player.hpp"

namespace dizirev::engine {
namespace {

using test_render::kRate;
using test_render::Player;
using test_render::sine_track;

float peak(std::span<const float> x) {
    float p = 0.0f;
    for (const float v : x) {
        p = std::max(p, std::abs(v));
    }
    return p;
}

bool all_zero(std::span<const float> x) {
    return std::all_of(x.begin(), x.end(), [](float v) { return v == 0.0f; });
}

TEST(RenderBlock, PlayAndPauseFadeOverFourMilliseconds) {
    Player p(sine_track(kRate));
    EXPECT_FLOAT_EQ(p.state().gain_step(), 1.0f / 192.0f);
    EXPECT_EQ(p.state().output_gain(), 0.0f);

    p.render_frames(96);
    EXPECT_NEAR(p.state().output_gain(), 0.5f, 1e-4f);
    p.render_frames(95);
    EXPECT_LT(p.state().output_gain(), 1.0f);
    p.render_frames(2);
    EXPECT_EQ(p.state().output_gain(), 1.0f);
    p.render(1024);

    // Pause: the cursor runs on while the output fades, then holds.
    p.transport().set_playing(false);
    p.render_frames(96);
    EXPECT_NEAR(p.state().output_gain(), 0.5f, 1e-4f);
    p.render_frames(97);
    EXPECT_EQ(p.state().output_gain(), 0.0f);
    const std::uint64_t held = p.range().cursor();
    p.render(2048);
    EXPECT_TRUE(all_zero(p.left()));
    EXPECT_TRUE(all_zero(p.right()));
    EXPECT_EQ(p.range().cursor(), held);

    // Play again: on from where it stopped, fading in.
    p.transport().set_playing(true);
    p.render(1);
    EXPECT_EQ(p.range().cursor(), held + 1);
    EXPECT_FLOAT_EQ(p.state().output_gain(), 1.0f / 192.0f);
}

TEST(RenderBlock, SeekWhileAudibleCrossfadesOverTenMilliseconds) {
    Player p(sine_track(10 * kRate));  // 10 s
    p.render(1024);
    ASSERT_EQ(p.state().output_gain(), 1.0f);

    p.transport().request_seek(0.5f);
    p.render(1);
    EXPECT_TRUE(p.range().crossfading());
    EXPECT_EQ(p.range().crossfade_length(), 480u);
    EXPECT_EQ(p.range().cursor(), 240001u);
    EXPECT_TRUE(p.state().chain().started());  // no reset while audible
    EXPECT_EQ(p.state().output_gain(), 1.0f);

    // The playhead waits at the target until the chain's delayed output reaches it.
    p.render(383);
    EXPECT_EQ(p.transport().playhead(), 0.5f);
    p.render(1);
    EXPECT_GT(p.transport().playhead(), 0.5f);
    p.render(94);
    EXPECT_TRUE(p.range().crossfading());
    p.render(1);  // frame 480 after the seek
    EXPECT_FALSE(p.range().crossfading());
    // The meters restart 480 + 384 frames after the seek.
    EXPECT_EQ(p.range().meter_reset_countdown(), 864u - 480u);
}

TEST(RenderBlock, SeekDuringACrossfadeWaitsForItsEnd) {
    Player p(sine_track(10 * kRate));
    p.render(1024);
    p.transport().request_seek(0.5f);
    p.render(100);
    p.transport().request_seek(0.25f);
    p.render(379);  // 479 frames into the first crossfade
    EXPECT_TRUE(p.state().seek_pending());
    EXPECT_EQ(p.range().cursor(), 240000u + 479u);
    p.render(1);  // the first crossfade ends on this frame; the second waits for the next
    EXPECT_TRUE(p.state().seek_pending());
    p.render(1);
    EXPECT_FALSE(p.state().seek_pending());
    EXPECT_TRUE(p.range().crossfading());
    EXPECT_EQ(p.range().cursor(), 120001u);
}

TEST(RenderBlock, SeekWhilePausedJumpsWithAFreshChainAndFadesInOnPlay) {
    Player p(sine_track(10 * kRate));
    p.render(1024);
    p.transport().set_playing(false);
    p.render(256);
    ASSERT_EQ(p.state().output_gain(), 0.0f);

    p.transport().request_seek(0.5f);
    p.render(256);
    EXPECT_TRUE(all_zero(p.left()));
    EXPECT_EQ(p.range().cursor(), 240000u);
    EXPECT_FALSE(p.range().crossfading());  // a jump, not a crossfade
    EXPECT_FALSE(p.state().seek_pending());
    EXPECT_FALSE(p.state().chain().started());  // reset: the next sound starts afresh
    EXPECT_EQ(p.transport().playhead(), 0.5f);
    p.render(512);
    EXPECT_EQ(p.range().cursor(), 240000u);

    p.transport().set_playing(true);
    p.render(1);
    EXPECT_EQ(p.range().cursor(), 240001u);
    EXPECT_FLOAT_EQ(p.state().output_gain(), 1.0f / 192.0f);
}

TEST(RenderBlock, PlayingFlagClearsAfterTheChainsTailAndPlayRestarts) {
    Player p(sine_track(1000));
    p.render(1000);
    EXPECT_TRUE(p.transport().playing());
    // The 384 frames after the last track frame carry the chain's delayed output.
    p.render(384);
    EXPECT_GT(peak(p.left()), 0.01f);
    EXPECT_TRUE(p.transport().playing());
    EXPECT_FALSE(p.state().ended());

    p.render(256);
    EXPECT_FALSE(p.transport().playing());
    EXPECT_TRUE(p.state().ended());
    EXPECT_TRUE(all_zero(p.left()));
    EXPECT_EQ(p.transport().playhead(), 0.0f);

    // Play again: from the start of the range, fading in from a fresh chain.
    p.transport().set_playing(true);
    p.render(1);
    EXPECT_FALSE(p.state().ended());
    EXPECT_EQ(p.range().cursor(), 1u);
    EXPECT_FALSE(p.range().crossfading());
    EXPECT_FLOAT_EQ(p.state().output_gain(), 1.0f / 192.0f);
}

TEST(RenderBlock, SelectionLoopsWithoutRepeatAndItsRemovalPlaysOnToTheEnd) {
    Player p(sine_track(1000));
    RenderSettings settings;
    settings.selection = Passage{.start = 0.25f, .end = 0.5f, .loudness = -20.0f};
    p.render(600);
    // A new selection while audible crossfades to its start.
    p.sender().push(settings);
    p.render(1);
    EXPECT_TRUE(p.range().crossfading());
    EXPECT_EQ(p.range().cursor(), 251u);
    for (int block = 0; block < 50; ++block) {
        p.render(100);
        SCOPED_TRACE(block);
        ASSERT_TRUE(p.transport().playing());
        ASSERT_GE(p.range().cursor(), 250u);
        ASSERT_LE(p.range().cursor(), 500u);
    }
    EXPECT_EQ(p.state().current().selection, settings.selection);

    // Without the selection playback goes on from where it is and ends with the track.
    const std::uint64_t at = p.range().cursor();
    settings.selection.reset();
    p.sender().push(settings);
    p.render(1);
    EXPECT_EQ(p.range().cursor(), at + 1);
    EXPECT_EQ(p.range().range_end(), 1000u);
    p.render(1000 - at + 384);
    EXPECT_FALSE(p.transport().playing());

    // Repeat without a selection loops the whole track.
    RenderSettings repeat;
    repeat.repeat = true;
    Player looping(sine_track(1000), repeat);
    looping.render(5000);
    EXPECT_TRUE(looping.transport().playing());
    EXPECT_FALSE(looping.state().ended());
}

TEST(RenderBlock, SettingsApplyAtTheBlockStartAndTheirRecordComesBack) {
    Player p(sine_track(kRate));
    p.render(256);
    RenderSettings settings;
    settings.listen_mode = dsp::ListenMode::Sides;
    settings.patch = dsp::factory_presets()[10];
    p.sender().push(settings);
    p.render(256);
    EXPECT_EQ(p.state().current(), settings);
    EXPECT_EQ(p.state().chain().pending(), settings.patch);
    EXPECT_EQ(p.sender().mailbox()->returned(), 1u);
    p.sender().push(settings);  // nothing new; the returned record is freed
    EXPECT_EQ(p.sender().mailbox()->returned(), 0u);
}

TEST(RenderBlock, LiveInputPassesThroughTheChainWithTheFadeIn) {
    RenderSettings settings;
    settings.patch = dsp::factory_presets()[3];
    Player p(nullptr, settings, 0.3f);
    dsp::MixbusChain reference(kRate, settings.patch);
    reference.set_monitor(false, dsp::ListenMode::Stereo);

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    float gain = 0.0f;
    for (int block = 0; block < 4; ++block) {
        std::vector<float> in_l(300), in_r(300);
        for (std::size_t i = 0; i < in_l.size(); ++i) {
            in_l[i] = noise(rng);
            in_r[i] = noise(rng);
        }
        p.left() = in_l;
        p.right() = in_r;
        p.render(in_l.size());
        for (std::size_t i = 0; i < in_l.size(); ++i) {
            const dsp::StereoFrame y = reference.process_monitored({in_l[i], in_r[i]});
            gain = std::clamp(gain + p.state().gain_step(), 0.0f, 1.0f);
            ASSERT_EQ(p.left()[i], y[0] * gain) << "block " << block << " frame " << i;
            ASSERT_EQ(p.right()[i], y[1] * gain) << "block " << block << " frame " << i;
        }
    }
    EXPECT_FALSE(p.state().play_range().has_value());
    EXPECT_EQ(p.transport().playhead(), 0.3f);  // live input publishes no playhead
}

TEST(DeviceBuffer, RendersTheSameAsTheBlocksItIsCutInto) {
    // One callback of 1000 stereo frames with 256-frame blocks against a twin stream rendered
    // block by block: 256, 256, 256 and 232 frames.
    RenderSettings settings;
    settings.patch = dsp::factory_presets()[20];
    auto ends = new_playback_session(settings, 0.1f);
    CallbackState callback(std::make_unique<RenderState>(kRate, sine_track(kRate),
                                                         std::move(ends.render), MeterHook{}),
                           2, 256);
    Player twin(sine_track(kRate), settings, 0.1f);

    std::vector<std::int16_t> device(2000);
    render_device_buffer(std::span(device), callback, kRate);
    std::size_t frame = 0;
    for (const std::size_t block : {256u, 256u, 256u, 232u}) {
        twin.render(block);
        for (std::size_t i = 0; i < block; ++i, ++frame) {
            ASSERT_EQ(device[2 * frame], device_sample<std::int16_t>(twin.left()[i])) << frame;
            ASSERT_EQ(device[2 * frame + 1], device_sample<std::int16_t>(twin.right()[i])) << frame;
        }
    }
    EXPECT_GT(std::abs(device[1998]), 100);  // sound, not silence
}

}  // namespace
}  // namespace dizirev::engine
