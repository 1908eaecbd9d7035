// Motion: easing, transition legs, the exponential animators, the dialog entrances, the shake, the
// pulse and the copy feedback, at exact instants of an injected clock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "kit/motion/animated.hpp"
#include "kit/motion/ease.hpp"
#include "kit/motion/sheet_motion.hpp"

namespace dizirev::kit {
namespace {

// The tests play an interface frame by frame without a real one: set the clock, call a motion
// function, then compare the value it returns and whether it asked for another frame. Between
// calls the functions keep their state in a TestMemory, where they look up the record of an id,
// work out the value for the present instant and store what the next frame needs. The pure curve
// functions are checked directly at chosen times. Tests of entrances must also advance the pass
// counter once per frame, because a skipped pass means the dialog was gone and starts it over.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Motion memory over a plain map, with a settable clock and pass counter; it counts the frames
// asked for so that tests can tell a running effect from a finished one.
class TestMemory final : public MotionMemory {
  public:
    double now = 0.0;
    bool reduced = false;
    // Moved by hand and independent of the clock: a test can let time go by without a frame, or
    // skip a frame without much time.
    std::uint64_t pass_counter = 0;
    int repaints = 0;
    // Counts writes, so that a test can show a path leaves the memory untouched, which the
    // returned value alone would not tell.
    int stores = 0;
    // Keyed by id and salt together, so one id can carry several effects at once, such as a hover
    // and a transition, without one overwriting the other.
    std::map<std::pair<std::uint64_t, std::string>, MotionRecord> records;

    double now_s() const override { return now; }
    bool reduced_motion() const override { return reduced; }
    std::uint64_t pass() const override { return pass_counter; }
    // The delay is dropped; the tests only ask whether a frame was requested, not how soon.
    void request_repaint_after(double) override { ++repaints; }
    const MotionRecord* find(std::uint64_t id, std::string_view salt) override {
        const auto it = records.find({id, std::string(salt)});
        // The pointer leads into the map itself. A later store under the same key changes the
        // record it points to, so a caller that needs the old values must read them before
        // storing.
        return it == records.end() ? nullptr : &it->second;
    }
    void store(std::uint64_t id, std::string_view salt, const MotionRecord& record) override {
        ++stores;
        // A plain insert would keep the old record when the key exists, and every animation would
        // stay at its first frame.
        records.insert_or_assign({id, std::string(salt)}, record);
    }
};

TEST(Ease, ClampsAndShapes) {
    struct Case {
        Easing easing;
        float t;
        float expected;
    };
    // Worked values: cubic at 0.5 is 1 − 0.5³ = 0.875, smoothstep at 0.25 is 0.0625 · (3 − 0.5) =
    // 0.15625. An unknown easing number acts as smoothstep. Infinity gives 0 although 2.0 is
    // clamped to 1, so a non-finite time is caught before the clamp.
    const std::vector<Case> cases = {
        {Easing::Linear, 0.25f, 0.25f},        {Easing::EaseOutCubic, 0.5f, 0.875f},
        {Easing::Smoothstep, 0.25f, 0.15625f}, {static_cast<Easing>(7), 0.25f, 0.15625f},
        {Easing::Linear, 2.0f, 1.0f},          {Easing::EaseOutCubic, 2.0f, 1.0f},
        {Easing::Smoothstep, 2.0f, 1.0f},      {Easing::Linear, -1.0f, 0.0f},
        {Easing::Linear, kNaN, 0.0f},          {Easing::EaseOutCubic, kNaN, 0.0f},
        {Easing::Smoothstep, kNaN, 0.0f},      {Easing::Linear, kInf, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.easing)) + " at " + std::to_string(c.t));
        EXPECT_FLOAT_EQ(ease(c.easing, c.t), c.expected);
    }
}

// With no record there is nothing to move from, so a widget appears in its final state instead of
// sliding in from 0, and no further frame is needed.
TEST(TransitionValue, FirstCallShowsTheTargetAtOnce) {
    TestMemory m;
    m.now = 5.0;
    EXPECT_EQ(transition_value(m, 1, 0.7f, 0.2f, Easing::EaseOutCubic, true, false),
              (Animated{false, 0.7f}));
    EXPECT_EQ(m.repaints, 0);
    // A non-finite target is 0.
    EXPECT_EQ(transition_value(m, 2, kNaN, 0.2f, Easing::Linear, false, false),
              (Animated{false, 0.0f}));
}

// A leg runs from the value shown when the target, duration or easing changed. The frame that
// brings the change still returns the old value but reports animating, which is why many second
// rows expect true with 0.
TEST(TransitionValue, FollowsLegsRetargetsAndLands) {
    struct Frame {
        double now;
        float target;
        float duration;
        Easing easing;
        // Scales the duration by the size of the change, up to 1: a change of 0.25 over a nominal
        // second ends after 0.25 s, and a change of 3 takes the full second rather than three.
        bool scale;
        bool instant;
        Animated expected;
    };
    struct Case {
        const char* name;
        // Played in order against one memory, so each row builds on the ones before it and cannot
        // be moved or dropped alone.
        std::vector<Frame> frames;
    };
    const Easing L = Easing::Linear;
    // In the retarget case the new leg starts at 0.5 s from 0.5 towards 0; at 0.75 s a quarter of
    // it is done, so 0.5 · 0.75 = 0.375. In the duration case the leg from 0.5 to 1 takes 2 s from
    // 0.5 s on, so at 1.5 s it is halfway, at 0.75.
    const std::vector<Case> cases = {
        {"a linear leg",
         {{0.0, 0.0f, 1.0f, L, false, false, {false, 0.0f}},
          {0.0, 1.0f, 1.0f, L, false, false, {true, 0.0f}},
          {0.25, 1.0f, 1.0f, L, false, false, {true, 0.25f}},
          {1.0, 1.0f, 1.0f, L, false, false, {false, 1.0f}},
          {3.0, 1.0f, 1.0f, L, false, false, {false, 1.0f}}}},
        {"retarget half-way continues from the value shown",
         {{0.0, 0.0f, 1.0f, L, false, false, {false, 0.0f}},
          {0.0, 1.0f, 1.0f, L, false, false, {true, 0.0f}},
          {0.5, 0.0f, 1.0f, L, false, false, {true, 0.5f}},
          {0.75, 0.0f, 1.0f, L, false, false, {true, 0.375f}},
          {1.5, 0.0f, 1.0f, L, false, false, {false, 0.0f}}}},
        {"distance scaling: a change of 0.25 takes a quarter",
         {{0.0, 0.0f, 1.0f, L, true, false, {false, 0.0f}},
          {0.0, 0.25f, 1.0f, L, true, false, {true, 0.0f}},
          {0.125, 0.25f, 1.0f, L, true, false, {true, 0.125f}},
          {0.25, 0.25f, 1.0f, L, true, false, {false, 0.25f}}}},
        {"distance scaling: a change of 3 takes the full duration",
         {{0.0, 0.0f, 1.0f, L, true, false, {false, 0.0f}},
          {0.0, 3.0f, 1.0f, L, true, false, {true, 0.0f}},
          {0.5, 3.0f, 1.0f, L, true, false, {true, 1.5f}},
          {1.0, 3.0f, 1.0f, L, true, false, {false, 3.0f}}}},
        {"changing only the easing starts a new leg from the current value",
         {{0.0, 0.0f, 1.0f, L, false, false, {false, 0.0f}},
          {0.0, 1.0f, 1.0f, L, false, false, {true, 0.0f}},
          {0.5, 1.0f, 1.0f, Easing::EaseOutCubic, false, false, {true, 0.5f}},
          // new leg 0.5 → 1 from 0.5 s: at 1.0 s p = 0.5, ease 0.875 → 0.9375
          {1.0, 1.0f, 1.0f, Easing::EaseOutCubic, false, false, {true, 0.9375f}}}},
        {"changing only the duration starts a new leg",
         {{0.0, 0.0f, 1.0f, L, false, false, {false, 0.0f}},
          {0.0, 1.0f, 1.0f, L, false, false, {true, 0.0f}},
          {0.5, 1.0f, 2.0f, L, false, false, {true, 0.5f}},
          {1.5, 1.0f, 2.0f, L, false, false, {true, 0.75f}}}},
        {"the clock going back lands on the target",
         {{10.0, 0.0f, 1.0f, L, false, false, {false, 0.0f}},
          {10.0, 1.0f, 1.0f, L, false, false, {true, 0.0f}},
          {9.0, 1.0f, 1.0f, L, false, false, {false, 1.0f}}}},
        {"zero, negative and non-finite durations and instant land at once",
         {{0.0, 0.0f, 1.0f, L, false, false, {false, 0.0f}},
          {0.1, 1.0f, 0.0f, L, false, false, {false, 1.0f}},
          {0.2, 0.0f, -1.0f, L, false, false, {false, 0.0f}},
          {0.3, 1.0f, kNaN, L, false, false, {false, 1.0f}},
          {0.4, 0.0f, 1.0f, L, false, true, {false, 0.0f}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMemory m;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            SCOPED_TRACE(i);
            const Frame& f = c.frames[i];
            m.now = f.now;
            const int before = m.repaints;
            const Animated got =
                transition_value(m, 42, f.target, f.duration, f.easing, f.scale, f.instant);
            EXPECT_EQ(got.animating, f.expected.animating);
            EXPECT_NEAR(got.value, f.expected.value, 1e-6);
            // One request for each moving frame and none once landed. With too few the motion
            // would freeze midway; with one too many an idle window would keep redrawing.
            EXPECT_EQ(m.repaints - before, f.expected.animating ? 1 : 0);
        }
    }
}

TEST(TransitionValue, ASlotOfAnotherKindReadsAsAbsent) {
    TestMemory m;
    // Plants another kind of record under the transition's own key. Had its 0.5 been taken as a
    // start value, the call below would animate from there instead of giving 0.3 at once.
    m.store(9, kTransitionSalt, SmoothRecord{0.0, 0.5f});
    m.now = 1.0;
    EXPECT_EQ(transition_value(m, 9, 0.3f, 0.2f, Easing::Linear, false, false),
              (Animated{false, 0.3f}));
}

// Each call covers the share 1 − exp(−rate · dt) of the remaining distance, with dt the time since
// the stored record, so the speed does not depend on the frame rate. Rising uses 18 per second.
TEST(HoverProgress, ApproachesWithCappedStepsAndSnaps) {
    TestMemory m;
    m.now = 1.0;
    EXPECT_EQ(hover_progress(m, 7, false), 0.0f);  // first call: the target exactly
    m.now += 0.016;
    EXPECT_NEAR(hover_progress(m, 7, true), 1.0 - std::exp(-18.0 * 0.016), 1e-6);  // ≈ 0.25
    EXPECT_GT(m.repaints, 0);

    // After a pause of one second it moves as if 0.08 s had passed.
    TestMemory paused;
    paused.now = 2.0;
    (void)hover_progress(paused, 7, false);
    paused.now = 3.0;
    // The cap gives 18 · 0.08 = 1.44 in the exponent. With the whole second it would be 18, and
    // the highlight would jump to its end after any idle pause.
    EXPECT_NEAR(hover_progress(paused, 7, true), 1.0 - std::exp(-1.44), 1e-6);  // ≈ 0.763

    // Falling uses 13 per second; near the target it snaps and stops asking for frames.
    TestMemory falling;
    // A record is the time of the last step and the value then. Planting one puts the animator at
    // a known point without playing the frames that lead there.
    falling.store(7, kHoverSalt, SmoothRecord{0.0, 1.0f});
    falling.now = 0.05;
    EXPECT_NEAR(hover_progress(falling, 7, false), std::exp(-13.0 * 0.05), 1e-6);
    falling.store(7, kHoverSalt, SmoothRecord{0.0, 0.0035f});
    falling.now = 0.001;
    const int before = falling.repaints;
    // Without snapping, one step of 0.001 s would leave about 0.00345, and an exponential never
    // quite reaches its target, so frames would be requested without end.
    EXPECT_EQ(hover_progress(falling, 7, false), 0.0f);
    EXPECT_EQ(falling.repaints, before);

    // A clock reading before the record moves nothing.
    falling.store(7, kHoverSalt, SmoothRecord{5.0, 0.5f});
    falling.now = 4.0;
    // A negative step would push the value away from its target, so it counts as no time at all.
    EXPECT_FLOAT_EQ(hover_progress(falling, 7, true), 0.5f);
}

TEST(SmoothValue, RateFloorAndNonFiniteInputs) {
    struct Case {
        const char* name;
        float rate;
    };
    // Each of these rates acts as 1 per second, so after 0.05 s the value is 1 − exp(−0.05), about
    // 0.049. A rate of zero taken as it is would never arrive.
    for (const Case& c : std::vector<Case>{{"below 1", 0.3f}, {"zero", 0.0f}, {"NaN", kNaN}}) {
        SCOPED_TRACE(c.name);
        TestMemory m;
        m.store(3, kSmoothSalt, SmoothRecord{0.0, 0.0f});
        m.now = 0.05;
        EXPECT_NEAR(smooth_value(m, 3, 1.0f, c.rate), 1.0 - std::exp(-0.05), 1e-6);
    }
    TestMemory m;
    m.store(3, kSmoothSalt, SmoothRecord{0.0, 0.0f});
    m.now = 1.0;  // capped at 0.1 s
    // The step cap here is longer than the hover's: 10 · 0.1 = 1 in the exponent, about 0.632. The
    // uncapped second would give almost exactly 1.
    EXPECT_NEAR(smooth_value(m, 3, 1.0f, 10.0f), 1.0 - std::exp(-1.0), 1e-6);
    TestMemory fresh;
    // An infinite target becomes 0 before it is used, so it cannot end up in the stored value and
    // spoil the frames after it.
    EXPECT_EQ(smooth_value(fresh, 4, kInf, 10.0f), 0.0f);
    EXPECT_EQ(smooth_value(fresh, 5, 0.42f, 10.0f), 0.42f);
}

TEST(ReducedMotion, ExponentialAnimatorsGiveTheTargetAndTouchNothing) {
    TestMemory m;
    m.reduced = true;
    EXPECT_EQ(hover_progress(m, 1, true), 1.0f);
    EXPECT_EQ(hover_progress(m, 1, false), 0.0f);
    EXPECT_EQ(smooth_value(m, 1, 0.3f, 10.0f), 0.3f);
    EXPECT_EQ(smooth_value(m, 1, kNaN, 10.0f), 0.0f);
    // Going straight to the target needs no record, so nothing is written that a later animated
    // call could pick up.
    EXPECT_EQ(m.stores, 0);
    EXPECT_EQ(m.repaints, 0);
}

TEST(ModalEnterMotion, CurvesAtTheInstants) {
    struct Case {
        double t;
        // A negative spring marks an instant inside the motion, where only its range and its tie
        // to the offset are checked; the offset in such a row is not used.
        float scrim, panel, spring, offset;
    };
    const double scrim_at_013 = 1.0 - std::pow(1.0 - 0.13 / 0.17, 3.0);  // ≈ 0.987
    // The parts end at different times: the panel is done by 0.13 s, the scrim at 0.17 s and the
    // spring at 0.22 s. The offset is what the spring has left of 12, so both finish together.
    const std::vector<Case> cases = {
        {0.0, 0.0f, 0.0f, 0.0f, 12.0f},
        {0.13, static_cast<float>(scrim_at_013), 1.0f, -1.0f, -1.0f},
        {0.17, 1.0f, 1.0f, -1.0f, -1.0f},
        {0.22, 1.0f, 1.0f, 1.0f, 0.0f},
        {0.5, 1.0f, 1.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const ModalMotion m = modal_motion_at(c.t);
        EXPECT_NEAR(m.scrim, c.scrim, 1e-6);
        EXPECT_NEAR(m.panel, c.panel, 1e-6);
        if (c.spring >= 0.0f) {
            EXPECT_FLOAT_EQ(m.spring, c.spring);
            EXPECT_FLOAT_EQ(m.offset, c.offset);
        } else {
            EXPECT_GT(m.spring, 0.0f);
            EXPECT_LT(m.spring, 1.0f);
            EXPECT_FLOAT_EQ(m.offset, (1.0f - m.spring) * 12.0f);
        }
    }
    // Halfway through the spring: l = 4, (1 − 5e⁻⁴) / 0.99698085.
    EXPECT_NEAR(modal_motion_at(0.11).spring, (1.0 - 5.0 * std::exp(-4.0)) / 0.99698085, 1e-6);
}

TEST(SheetEntranceMotion, CurvesAtTheInstants) {
    EXPECT_EQ(sheet_motion_at(0.0), (SheetMotion{0.0f, 0.0f, 0.0f, 0.0f, 12.0f, false}));
    const SheetMotion at_end = sheet_motion_at(0.23);
    EXPECT_FLOAT_EQ(at_end.spring, 1.0f);
    EXPECT_FLOAT_EQ(at_end.offset, 0.0f);
    // Reaching the end by playing is not the same as being motionless: the flag is set only when
    // the entrance is skipped or motion is reduced.
    EXPECT_FALSE(at_end.motionless);
    const double g = 0.1 / 0.23;
    // The same kind of curve as the modal's, with 7.5 in place of 8 and 0.23 s in place of 0.22 s;
    // the divisor is 1 − 8.5e⁻⁷·⁵. At 0.1 s g is about 0.435 and the spring about 0.841.
    EXPECT_NEAR(sheet_motion_at(0.1).spring,
                (1.0 - std::exp(-7.5 * g) * (7.5 * g + 1.0)) / 0.9952988, 1e-6);
    // One millisecond before its end the spring is still short of 1, so the curve is not cut off
    // early.
    EXPECT_LT(sheet_motion_at(0.229).spring, 1.0f);
}

TEST(SheetEntranceMotion, RepaintsUntilTheEndAndRestartsAfterAnAbsentPass) {
    TestMemory m;
    m.now = 10.0;
    m.pass_counter = 100;
    EXPECT_FLOAT_EQ(sheet_entrance_motion(m, 5, false).offset, 12.0f);
    // Shown in every pass: the start stays.
    for (const double t : {10.1, 10.3, 10.347}) {
        // Exactly one step per frame tells the function that the sheet stayed on screen. A step of
        // two would restart it and elapsed would fall back to 0.
        ++m.pass_counter;
        m.now = t;
        const int before = m.repaints;
        EXPECT_NEAR(sheet_entrance_motion(m, 5, false).elapsed, t - 10.0, 1e-5);
        EXPECT_EQ(m.repaints - before, 1);
    }
    ++m.pass_counter;
    m.now = 10.35;
    int before = m.repaints;
    // The spring ended at 0.23 s already, but frames go on until 0.348 s, so the request at 10.347
    // above is still due and this one at 10.35 is not.
    EXPECT_FLOAT_EQ(sheet_entrance_motion(m, 5, false).spring, 1.0f);
    EXPECT_EQ(m.repaints, before);  // past 0.348 s no more frames
    // Absent for one pass, then shown again: the entrance plays from the start.
    m.pass_counter += 2;
    m.now = 20.0;
    EXPECT_EQ(sheet_entrance_motion(m, 5, false),
              (SheetMotion{0.0f, 0.0f, 0.0f, 0.0f, 12.0f, false}));

    // The modal keeps asking for frames until 0.22 s only.
    TestMemory modal;
    modal.now = 1.0;
    (void)modal_enter_motion(modal, 6, false);
    modal.now = 1.2;
    ++modal.pass_counter;
    before = modal.repaints;
    (void)modal_enter_motion(modal, 6, false);
    // 0.2 s after the start, so still within the modal's 0.22 s.
    EXPECT_EQ(modal.repaints - before, 1);
    modal.now = 1.23;
    ++modal.pass_counter;
    before = modal.repaints;
    // A default ModalMotion is the finished state, everything at 1 and no offset, so code that
    // plays no entrance can use it as it is.
    EXPECT_EQ(modal_enter_motion(modal, 6, false), ModalMotion{});
    EXPECT_EQ(modal.repaints, before);
}

TEST(EntranceStart, PassCounterRule) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* name;
        std::optional<EntranceStart> stored;
        std::uint64_t pass;
        EntranceStart expected;
    };
    // The clock reads 3.0 in each row, so a start of 3.0 in the result means a restart and 1.0
    // means the entrance goes on. Going from pass 7 to 9 misses 8 and restarts. In the last row
    // the stored pass plus one would wrap round to 0, so the comparison must not rely on that sum.
    const std::vector<Case> cases = {
        {"first showing", std::nullopt, 7, {3.0, 7}},
        {"same pass", EntranceStart{1.0, 7}, 7, {1.0, 7}},
        {"next pass", EntranceStart{1.0, 7}, 8, {1.0, 8}},
        {"one pass missed", EntranceStart{1.0, 7}, 9, {3.0, 9}},
        {"counter at its end", EntranceStart{1.0, kMax}, kMax, {1.0, kMax}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entrance_start_step(c.stored, 3.0, c.pass), c.expected);
    }
}

TEST(DialogMotion, SkipAndReducedMotionGiveTheEndStateWithoutFrames) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        TestMemory m;
        m.reduced = reduced;
        // Exactly one of the two reasons holds in each round, so each is shown to be enough by
        // itself.
        const bool skip = !reduced;
        EXPECT_EQ(modal_enter_motion(m, 1, skip), (ModalMotion{1.0f, 1.0f, 1.0f, 0.0f}));
        EXPECT_EQ(sheet_entrance_motion(m, 1, skip),
                  (SheetMotion{1.0f, 1.0f, 1.0f, 1.0f, 0.0f, true}));
        EXPECT_EQ(m.repaints, 0);
        // Nothing is recorded for a skipped entrance, neither its start nor the pass it was shown
        // in.
        EXPECT_EQ(m.stores, 0);
    }
}

TEST(Shake, DecayingOscillationForAThirdOfASecond) {
    TestMemory m;
    // No start is stored for this id, so there is nothing to swing; a widget may ask for its
    // offset in every frame without a check first.
    EXPECT_EQ(shake_offset(m, 3), 0.0f);  // never started
    // Instants are sums a double holds exactly, so the 0.32 s boundary is met exactly.
    m.now = 0.0;
    start_shake(m, 3);
    EXPECT_EQ(shake_offset(m, 3), 0.0f);
    m.now = 1.0 / 18.0;
    // At this instant the swing is at its full 7.5 and only the decay reduces it. The fixed number
    // on the next line guards against the same mistake being made in both formulas.
    EXPECT_NEAR(shake_offset(m, 3), 7.5 * std::exp(-8.5 / 18.0), 1e-4);  // ≈ +4.68, to the right
    EXPECT_NEAR(shake_offset(m, 3), 4.68, 0.005);
    m.now = 0.32;
    const int before = m.repaints;
    // The end itself already counts as over, so the widget rests at 0 and no extra frame is
    // requested.
    EXPECT_EQ(shake_offset(m, 3), 0.0f);
    EXPECT_EQ(m.repaints, before);
    // A second refusal restarts it.
    start_shake(m, 3);
    m.now = 0.32 + 1.0 / 18.0;
    // Measured from the first start, about 0.376 s would have passed and the offset would be 0, so
    // 4.68 shows that the second start replaced the first.
    EXPECT_NEAR(shake_offset(m, 3), 4.68, 0.005);
    m.reduced = true;
    // Checked in the middle of a running shake: the setting takes effect at once, not only for
    // shakes started later.
    EXPECT_EQ(shake_offset(m, 3), 0.0f);
}

TEST(PulsePhase, PeriodFloorAndReducedMotion) {
    struct Case {
        double now;
        float period;
        float expected;
    };
    // The phase is the fraction of the current period: 2.1 / 1.4 = 1.5 gives 0.5. Periods below
    // 0.25 s are raised to it, so 0.125 / 0.25 = 0.5, and NaN acts the same way: 0.2 / 0.25 = 0.8.
    // A negative clock gives 0, not the 0.5 that −1.5 periods would suggest.
    const std::vector<Case> cases = {
        {0.7, 1.4f, 0.5f}, {2.1, 1.4f, 0.5f},  {0.125, 0.1f, 0.5f},  // 0.1 acts as 0.25
        {1.0, 2.0f, 0.5f}, {-3.0, 2.0f, 0.0f}, {0.2, kNaN, 0.8f},   {5.0, kInf, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        TestMemory m;
        m.now = c.now;
        EXPECT_NEAR(pulse_phase(m, c.period), c.expected, 1e-5);
        // A pulse has no end, so each call asks for the next frame for as long as it is shown.
        EXPECT_EQ(m.repaints, 1);
    }
    TestMemory m;
    m.reduced = true;
    m.now = 0.3;
    // Held in the middle of the cycle whatever the clock says; running, the phase at 0.3 s would
    // be about 0.21.
    EXPECT_EQ(pulse_phase(m, 1.4f), 0.5f);
}

TEST(CopyFeedback, CopiedForOnePointEightSecondsAndFlashingForTheFirst046) {
    struct Case {
        double since;
        bool copied;
        std::optional<float> flash;
    };
    // The flash value is the elapsed share of 0.46 s, so 0.23 gives 0.5. Both ends are exclusive:
    // at 0.46 s the flash is gone and at 1.8 s the copied state is too.
    const std::vector<Case> cases = {
        {0.0, true, 0.0f},          {0.23, true, 0.5f},         {0.46, true, std::nullopt},
        {1.79, true, std::nullopt}, {1.8, false, std::nullopt}, {-0.5, false, std::nullopt},
    };
    for (const bool reduced : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.since) + (reduced ? " reduced" : ""));
            TestMemory m;
            m.reduced = reduced;
            m.now = 0.0;  // so that `since` is the exact difference at the boundaries
            // Asked before anything was copied: a missing record must read as not copied, not as
            // copied at time 0, which is exactly what the clock shows here.
            EXPECT_FALSE(copied_recently(m, 8));
            EXPECT_EQ(copy_flash_progress(m, 8), std::nullopt);
            mark_copied(m, 8);
            m.now = c.since;  // a negative `since`: the clock was set back
            EXPECT_EQ(copied_recently(m, 8), c.copied);  // shown under reduced motion too
            const std::optional<float> flash = copy_flash_progress(m, 8);
            // Reduced motion drops only the moving flash; the copied state stays, since it is the
            // user's only sign that the copy worked.
            if (reduced || !c.flash) {
                EXPECT_EQ(flash, std::nullopt);
            } else {
                ASSERT_TRUE(flash.has_value());
                EXPECT_NEAR(*flash, *c.flash, 1e-6);
            }
        }
    }
}

}  // namespace
}  // namespace dizirev::kit
