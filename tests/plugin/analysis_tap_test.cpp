// The audio thread's feed of the editor's analysis rings: only while an editor holds the store's
// slot, one scope sample per processed sample, a meter frame every 10 ms and a snapshot per
// block; and the editor's meter-reset request taken at the next block.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dsp/mixbus/chain.hpp"
#include "plugin/analysis_tap.hpp"
#include "plugin/instance.hpp"
#include "tests/plugin/block.hpp"
#include "tests/plugin/plug.hpp"

namespace dizirev::plugin::testing {
namespace {

using namespace vst3;

void start(const Plug& p, double rate) {
    ProcessSetup setup{kRealtime, kSample32, 1024, rate};
    ASSERT_EQ(p.at().setupProcessing(p.a(), &setup), kResultOk);
    ASSERT_EQ(p.ct().setActive(p.c(), 1), kResultOk);
    ASSERT_EQ(p.at().setProcessing(p.a(), 1), kResultOk);
}

ParamStore& store_of(const Plug& p) {
    return *instance_of(p.a(), kSlotAudioProcessor)->store;
}

TEST(AnalysisTap, FeedsTheRingsOnlyWhileAnEditorIsOpen) {
    Plug p;
    start(p, 44100.0);
    ParamStore& store = store_of(p);
    engine::ScopeBuffers& rings = *store.analysis_rings();
    EXPECT_EQ(rings.sample_rate.load(), 44100u);

    Block closed(1024);
    closed.fill_noise(1);
    ASSERT_EQ(p.at().process(p.a(), &closed.data), kResultOk);
    EXPECT_FALSE(rings.has_unread());

    auto slot = claim_editor_slot(instance_of(p.a(), kSlotAudioProcessor)->store);
    ASSERT_TRUE(slot);
    std::vector<std::unique_ptr<Block>> open;
    for (std::uint32_t b = 0; b < 5; ++b) {  // 5120 samples: 40 batches, 11 periods of 441
        open.push_back(std::make_unique<Block>(1024));
        open.back()->fill_noise(b + 2);
        ASSERT_EQ(p.at().process(p.a(), &open.back()->data), kResultOk);
    }
    EXPECT_EQ(rings.scope.available(), 5120u);
    EXPECT_EQ(rings.meter_frames.available(), 11u);
    ASSERT_EQ(rings.snapshots.available(), 5u);

    // The scope carries the chain's input delayed by its latency beside its output: the first
    // 384 inputs are the end of the block played before the editor opened.
    std::vector<engine::ScopeSample> scope(1024);
    ASSERT_EQ(rings.scope.pop(scope), 1024u);
    EXPECT_EQ(scope[0].input_left, closed.in_l[1024 - 384]);
    EXPECT_EQ(scope[383].input_right, closed.in_r[1023]);
    EXPECT_EQ(scope[384].input_left, open[0]->in_l[0]);
    EXPECT_EQ(scope[1023].input_right, open[0]->in_r[1023 - 384]);
    EXPECT_EQ(scope[1023].output_left, open[0]->out_l[1023]);

    std::vector<dsp::MeterSnapshot> snapshots(5);
    rings.snapshots.pop(snapshots);
    EXPECT_GT(snapshots.back().output_peak_db[0], -40.0f);

    slot.reset();
    rings.scope.skip(1u << 20);
    rings.meter_frames.skip(1u << 20);
    Block after(1024);
    after.fill_noise(9);
    ASSERT_EQ(p.at().process(p.a(), &after.data), kResultOk);
    EXPECT_FALSE(rings.has_unread());
}

TEST(AnalysisTap, TheEditorsMeterResetIsTakenByTheNextBlock) {
    Plug p;
    start(p, 48000.0);
    ParamStore& store = store_of(p);
    auto slot = claim_editor_slot(instance_of(p.a(), kSlotAudioProcessor)->store);
    Block loud(1024);
    loud.fill_noise(3);
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(p.at().process(p.a(), &loud.data), kResultOk);
    }
    engine::ScopeBuffers& rings = *store.analysis_rings();
    rings.snapshots.skip(1u << 20);

    store.request_meter_reset();
    Block quiet(64);
    ASSERT_EQ(p.at().process(p.a(), &quiet.data), kResultOk);
    EXPECT_EQ(rings.meter_reset.load(), 0);
    dsp::MeterSnapshot after;
    ASSERT_EQ(rings.snapshots.pop(std::span(&after, 1)), 1u);
    // The loudness of the 30 loud blocks is gone; 64 quiet samples hold no loudness yet.
    EXPECT_EQ(after.integrated_lufs, -120.0f);
    EXPECT_EQ(after.momentary_lufs, -120.0f);
}

TEST(AnalysisTap, MeteringAllocatesNothingOnTheAudioThread) {
    Plug p;
    start(p, 48000.0);
    auto slot = claim_editor_slot(instance_of(p.a(), kSlotAudioProcessor)->store);
    for (int round = 0; round < 40; ++round) {  // fills and overflows the scope ring
        Block b(1024);
        b.fill_noise(static_cast<std::uint32_t>(round));
        start_counting_allocations();
        const tresult answer = p.at().process(p.a(), &b.data);
        const std::uint64_t allocations = stop_counting_allocations();
        ASSERT_EQ(answer, kResultOk);
        EXPECT_EQ(allocations, 0u) << "round " << round;
    }
    EXPECT_EQ(store_of(p).analysis_rings()->scope_overflow.load(), 1);
}

TEST(AnalysisTap, ReadsThePreviewChainOnceTheCrossfadeIsPastHalfWay) {
    const dsp::MixbusChain main(48000, dsp::Patch::defaults());
    const dsp::MixbusChain preview(48000, dsp::Patch::defaults());
    EXPECT_EQ(&AnalysisTap::heard(main, preview, 0.0f), &main);
    EXPECT_EQ(&AnalysisTap::heard(main, preview, 0.49f), &main);
    EXPECT_EQ(&AnalysisTap::heard(main, preview, 0.5f), &preview);
    EXPECT_EQ(&AnalysisTap::heard(main, preview, 1.0f), &preview);
}

}  // namespace
}  // namespace dizirev::plugin::testing
