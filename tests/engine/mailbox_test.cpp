#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "dsp/params.hpp"
#include "engine/render/mailbox.hpp"

namespace dizirev::engine {
namespace {

namespace pid = dsp::param_id;

RenderSettings base_settings() {
    RenderSettings s;
    s.selection = Passage{.start = 0.25f, .end = 0.5f, .loudness = -14.0f};
    return s;
}

// A record whose gain marks it, so a test can tell records apart after they travelled.
std::unique_ptr<RenderSettings> marked(float gain_db) {
    auto r = std::make_unique<RenderSettings>();
    r->patch.values[pid::kGain] = gain_db;
    return r;
}

TEST(SettingsSender, SendsOnlyWhatDiffersFromTheLastRecord) {
    struct Case {
        const char* name;
        std::function<void(RenderSettings&)> change;
        bool sends;
        bool sends_again = false;  // when the same settings are pushed once more
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"identical", [](RenderSettings&) {}, false},
        {"listen mode", [](RenderSettings& s) { s.listen_mode = dsp::ListenMode::Mono; }, true},
        {"level match", [](RenderSettings& s) { s.level_match = true; }, true},
        {"repeat", [](RenderSettings& s) { s.repeat = true; }, true},
        {"a patch value", [](RenderSettings& s) { s.patch.values[pid::kGain] += 0.5f; }, true},
        {"a switch", [](RenderSettings& s) { s.patch.switch_byte(pid::kLimiterEnabled) ^= 1; },
         true},
        {"selection removed", [](RenderSettings& s) { s.selection.reset(); }, true},
        {"selection end", [](RenderSettings& s) { s.selection->end = 0.75f; }, true},
        {"selection loudness", [](RenderSettings& s) { s.selection->loudness = -9.0f; }, true},
        // Values compare as numbers: a NaN never equals, so it is sent every time.
        {"NaN patch value", [&](RenderSettings& s) { s.patch.values[pid::kGain] = nan; }, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderSettings settings = base_settings();
        c.change(settings);
        SessionEnds ends = new_playback_session(base_settings(), 0.0f);
        RenderSettings got;
        push_render_settings(ends.sender, settings);
        ASSERT_EQ(ends.render.receiver.take(got), c.sends);
        if (c.sends) {
            EXPECT_EQ(got.listen_mode, settings.listen_mode);
            EXPECT_EQ(got.selection.has_value(), settings.selection.has_value());
        }
        // Pushing the same again sends nothing new (except for the NaN), and the record that came
        // back is freed by the push.
        push_render_settings(ends.sender, settings);
        EXPECT_EQ(ends.render.receiver.take(got), c.sends_again);
        push_render_settings(ends.sender, settings);
        EXPECT_EQ(ends.sender.mailbox()->returned(), 0u);
    }
}

TEST(SettingsMailbox, StalledRenderThreadTakesOnlyTheNewest) {
    SessionEnds ends = new_playback_session(RenderSettings{}, 0.0f);
    SettingsMailbox& mailbox = *ends.sender.mailbox();
    for (int i = 1; i <= 5; ++i) {
        mailbox.send(marked(static_cast<float>(i)));
    }
    RenderSettings got;
    ASSERT_TRUE(ends.render.receiver.take(got));
    EXPECT_EQ(got.patch.values[pid::kGain], 5.0f);
    EXPECT_FALSE(ends.render.receiver.take(got));
    // Only the newest reached the render thread, and it came straight back.
    EXPECT_EQ(mailbox.returned(), 1u);
    EXPECT_FALSE(ends.render.receiver.holding());
    mailbox.reclaim();
    EXPECT_EQ(mailbox.returned(), 0u);
}

TEST(SettingsMailbox, FullReturnRingHoldsTheRecordAndTakesNothingNewer) {
    SessionEnds ends = new_playback_session(RenderSettings{}, 0.0f);
    SettingsMailbox& mailbox = *ends.sender.mailbox();
    SettingsReceiver& receiver = ends.render.receiver;
    ASSERT_EQ(mailbox.return_capacity(), 4u);
    // Records the interface has not freed yet fill the return ring (as when it is behind).
    const auto fill_ring = [&] {
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(mailbox.give_back(marked(-1.0f).release()));
        }
    };

    mailbox.send(marked(1.0f));
    fill_ring();
    RenderSettings got;
    ASSERT_TRUE(receiver.take(got));  // copied, but could not go back
    EXPECT_EQ(got.patch.values[pid::kGain], 1.0f);
    EXPECT_TRUE(receiver.holding());

    mailbox.send(marked(2.0f));  // frees the four, then fills the slot
    fill_ring();
    EXPECT_FALSE(receiver.take(got));  // the held record still has no room: nothing newer
    EXPECT_EQ(got.patch.values[pid::kGain], 1.0f);
    EXPECT_TRUE(receiver.holding());

    mailbox.reclaim();
    ASSERT_TRUE(receiver.take(got));
    EXPECT_EQ(got.patch.values[pid::kGain], 2.0f);
    EXPECT_FALSE(receiver.holding());
    EXPECT_EQ(mailbox.returned(), 2u);  // the held record and the newest
}

TEST(SettingsMailbox, ReturnRingHasAtLeastFourPlaces) {
    for (const std::uint64_t requested : {0u, 1u, 3u, 4u, 5u}) {
        SCOPED_TRACE(requested);
        EXPECT_EQ(SettingsMailbox(requested).return_capacity(), requested <= 4 ? 4u : 8u);
    }
}

TEST(TransportState, SeekRequestsAreClampedAndTakenOnce) {
    struct Case {
        float target;
        std::optional<float> taken;
    };
    const Case cases[] = {
        {0.5f, 0.5f},
        {-0.25f, 0.0f},
        {1.5f, 1.0f},
        {std::numeric_limits<float>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<float>::infinity(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        TransportState transport(0.0f);
        transport.request_seek(c.target);
        EXPECT_EQ(transport.take_seek(), c.taken);
        EXPECT_EQ(transport.take_seek(), std::nullopt);
    }
    EXPECT_EQ(TransportState(1.75f).playhead(), 1.0f);
    EXPECT_EQ(TransportState(-2.0f).playhead(), 0.0f);
    EXPECT_TRUE(TransportState(0.5f).playing());
}

TEST(TransportState, PlayingProbeFollowsTheFlag) {
    auto transport = std::make_shared<TransportState>(0.0f);
    const PlayingProbe probe = is_playing_probe(transport);
    EXPECT_TRUE(probe());
    transport->set_playing(false);
    EXPECT_FALSE(probe());
}

}  // namespace
}  // namespace dizirev::engine
