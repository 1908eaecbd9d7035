// A host that hands values back, as real hosts do: every value it writes goes to the controller
// and again as a point at the start of the next process call, and when the plug-in asks it to
// re-read its parameters it reads every value back and hands those to the next process call too;
// values the plug-in reports through a process call's output changes are shown and handed back
// the same way. Such echoes must change nothing, while the A/B blend sits between its ends and
// after it moved.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/audition.hpp"
#include "plugin/host_echo.hpp"
#include "plugin/host_params.hpp"
#include "tests/plugin/block.hpp"
#include "tests/plugin/plug.hpp"

namespace dizirev::plugin::testing {
namespace {

using namespace vst3;

constexpr ParamID kBass = 4;
constexpr ParamID kThreshold = 13;
constexpr ParamID kBlend = 39;

class EchoingHost {
  public:
    EchoingHost() {
        ProcessSetup setup{kRealtime, kSample32, 256, 48000.0};
        EXPECT_EQ(plug.at().setupProcessing(plug.a(), &setup), kResultOk);
        EXPECT_EQ(plug.ct().setActive(plug.c(), 1), kResultOk);
        EXPECT_EQ(plug.at().setProcessing(plug.a(), 1), kResultOk);
        EXPECT_EQ(plug.et().setComponentHandler(plug.e(), &handler), kResultOk);
    }
    ~EchoingHost() { plug.et().setComponentHandler(plug.e(), nullptr); }

    // The user sets a plain value: the controller hears it now, the processor in the next block.
    void write_plain(ParamID id, double plain) {
        const double normalized = plug.to_normalized(id, plain);
        EXPECT_EQ(plug.set(id, normalized), kResultOk);
        pending_[id] = normalized;
    }

    // One process call carrying every pending value as a point at `offset`. A restart the plug-in
    // asked for during the call is answered after it: every value is read back, shown, and
    // handed to the next call.
    void process(std::int32_t offset = 0) {
        ParameterChanges changes;
        std::vector<std::unique_ptr<ParamValueQueue>> queues;
        for (const auto& [id, value] : pending_) {
            queues.push_back(std::make_unique<ParamValueQueue>(
                id, std::vector<std::pair<std::int32_t, double>>{{offset, value}}));
            changes.queues.push_back(queues.back().get());
        }
        pending_.clear();
        ParameterChanges reported;
        Block block(256);
        block.fill_noise(++blocks_);
        block.data.inputParameterChanges = reinterpret_cast<IParameterChanges*>(&changes);
        block.data.outputParameterChanges = reinterpret_cast<IParameterChanges*>(&reported);
        EXPECT_EQ(plug.at().process(plug.a(), &block.data), kResultOk);
        for (const ParamValueQueue* queue : reported.queues) {
            ASSERT_FALSE(queue->points.empty());
            EXPECT_EQ(queue->points.back().first, 255) << "at the block's last sample";
            pending_[queue->id] = shown[queue->id] = queue->points.back().second;
            ++reports;
        }
        answer_restarts();
    }

    // What the host saves: the state chunk (a flush point, where the plug-in's requests reach
    // the handler).
    std::vector<std::uint8_t> save() {
        MemoryStream stream;
        EXPECT_EQ(plug.ct().getState(plug.c(), &stream), kResultOk);
        answer_restarts();
        return stream.data;
    }

    void answer_restarts() {
        const std::vector<EditCall> calls = std::exchange(handler.calls, {});
        for (const EditCall& call : calls) {
            ASSERT_EQ(call, (EditCall{3, static_cast<std::uint32_t>(kParamValuesChanged), 0.0}));
            ++restarts;
            for (ParamID id = 0; id < kHostParamCount; ++id)
                pending_[id] = shown[id] = plug.get(id);
        }
    }

    Plug plug;
    ComponentHandler handler;
    std::map<ParamID, double> shown;
    int restarts = 0;
    int reports = 0;  // values reported through output parameter changes

  private:
    std::map<ParamID, double> pending_;
    std::uint32_t blocks_ = 0;
};

// The program the user asked for: Bass 2.5 dB in scene A, then 30 % of the way to scene B.
engine::Program bass_then_blend() {
    engine::Program program = engine::Program::defaults();
    program.write_value(kBass, 2.5f);
    program_set_morph(program, 0.3f);
    return program;
}

TEST(HostEcho, RepeatedValuesLeaveTheBlendWhereTheUserSetIt) {
    const engine::Program expected = bass_then_blend();
    ASSERT_NE(program_normalized(expected, kThreshold),
              program_normalized(engine::Program::defaults(), kThreshold));

    EchoingHost host;
    host.write_plain(kBass, 2.5);
    host.write_plain(kBlend, 30.0);
    for (int b = 0; b < 3; ++b)
        host.process();
    const std::vector<std::uint8_t> saved = host.save();
    EXPECT_EQ(host.restarts, 1) << "the blend moved what the host shows: one re-read";
    for (int b = 0; b < 3; ++b)  // the values read back come back as points
        host.process();

    for (ParamID id = 0; id < kHostParamCount; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(host.plug.get(id), program_normalized(expected, id));
        EXPECT_EQ(host.shown[id], host.plug.get(id)) << "what the host shows plays";
    }
    EXPECT_EQ(host.save(), saved);
    EXPECT_EQ(host.restarts, 1);
}

// The host shows what plays right after the block that moved it, without a save or a re-read.
TEST(HostEcho, MovedValuesReachTheHostThroughTheProcessCall) {
    const engine::Program expected = bass_then_blend();
    EchoingHost host;
    for (ParamID id = 0; id < kHostParamCount; ++id)
        host.shown[id] = host.plug.get(id);
    host.write_plain(kBass, 2.5);
    host.shown[kBass] = host.plug.to_normalized(kBass, 2.5);
    host.write_plain(kBlend, 30.0);
    host.shown[kBlend] = host.plug.to_normalized(kBlend, 30.0);
    host.process();
    EXPECT_EQ(host.restarts, 0);
    EXPECT_GT(host.reports, 0);
    for (ParamID id = 0; id < kHostParamCount; ++id) {
        SCOPED_TRACE(id);
        EXPECT_FLOAT_EQ(static_cast<float>(host.shown[id]), program_normalized(expected, id));
    }
    // The reported values come back as points and change nothing; nothing is reported again.
    const int reports = host.reports;
    for (int b = 0; b < 3; ++b)
        host.process();
    EXPECT_EQ(host.reports, reports);
    for (ParamID id = 0; id < kHostParamCount; ++id)
        EXPECT_EQ(host.plug.get(id), program_normalized(expected, id)) << id;
}

// The handler hears the plug-in only on the thread that installed it: state and values read on
// another thread (an engine or export thread) leave the re-read request queued for that thread.
TEST(HostEcho, TheHandlerIsCalledOnlyOnTheHostsThread) {
    EchoingHost host;
    host.write_plain(kBass, 2.5);
    host.write_plain(kBlend, 30.0);
    host.process();
    std::thread engine_thread([&] {
        MemoryStream stream;
        EXPECT_EQ(host.plug.ct().getState(host.plug.c(), &stream), kResultOk);
        for (ParamID id = 0; id < kHostParamCount; ++id)
            host.plug.get(id);
    });
    engine_thread.join();
    EXPECT_TRUE(host.handler.calls.empty());
    host.save();
    EXPECT_EQ(host.restarts, 1);
}

// A repeat later in the block is no ramp target either: the host means the parameter to stay.
TEST(HostEcho, NoRampLeadsToARepeatedPoint) {
    const engine::Program expected = bass_then_blend();
    EchoingHost host;
    host.write_plain(kBass, 2.5);
    host.write_plain(kBlend, 30.0);
    host.process();
    host.write_plain(kBass, 2.5);  // the same value again, now arriving at sample 100
    host.process(100);
    for (ParamID id = 0; id < kHostParamCount; ++id)
        EXPECT_EQ(host.plug.get(id), program_normalized(expected, id)) << id;
}

// Values the editor performed are handed back by hosts at once or in the next few process calls,
// and are no edit then; later the host's own write of such a value is an edit again (a switch
// of scene B set from the host's controls after the user went from B back to A).
TEST(HostEcho, PerformedValuesAreRepeatsForAFewProcessCalls) {
    HostEcho echo(engine::Program::defaults());
    constexpr std::uint32_t kLimiter = 37;
    echo.perform(kLimiter, 1.0);
    echo.perform(kLimiter, 0.0);  // back to scene A
    EXPECT_TRUE(echo.repeats(kLimiter, 0.0)) << "what the host now holds";
    for (std::uint32_t block = 0; block < HostEcho::kPerformedBlocks; ++block) {
        EXPECT_TRUE(echo.repeats(kLimiter, 1.0)) << "handed back in process call " << block;
        echo.count_block();
    }
    EXPECT_TRUE(echo.repeats(kLimiter, 1.0));
    echo.count_block();
    EXPECT_FALSE(echo.repeats(kLimiter, 1.0)) << "the host's own write later is an edit";
    EXPECT_TRUE(echo.repeats(kLimiter, 0.0));

    // A drag performs many values; only the last few are kept, and a state load forgets them.
    for (int i = 0; i <= 20; ++i)
        echo.perform(kBass, i / 20.0);
    EXPECT_TRUE(echo.repeats(kBass, 1.0));
    EXPECT_TRUE(echo.repeats(kBass, 0.95));
    EXPECT_FALSE(echo.repeats(kBass, 0.0)) << "older than the values kept";
    echo.know_all(engine::Program::defaults());
    EXPECT_FALSE(echo.repeats(kBass, 0.95));
    EXPECT_FALSE(echo.repeats(kThreshold, 0.0)) << "a value never performed nor known";
}

TEST(HostEcho, NewValuesStillLand) {
    EchoingHost host;
    host.write_plain(kBass, 2.5);
    host.write_plain(kBlend, 30.0);
    host.process();
    host.save();

    // A different Bass is an edit: the blend is kept in scene A, then Bass set there.
    host.write_plain(kBass, 5.0);
    host.process();
    engine::Program expected = bass_then_blend();
    expected.write_value(kBass, 5.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(host.plug.to_plain(kBass, host.plug.get(kBass))), 5.0f);
    EXPECT_EQ(host.plug.get(kThreshold), program_normalized(expected, kThreshold));
    EXPECT_EQ(host.plug.get(kBlend), 0.0);

    // After a state load the host's old values are edits again: writing the Bass it wrote
    // before the load changes the loaded program.
    MemoryStream defaults;
    {
        Plug fresh;
        ASSERT_EQ(fresh.ct().getState(fresh.c(), &defaults), kResultOk);
    }
    ASSERT_EQ(host.plug.ct().setState(host.plug.c(), &defaults), kResultOk);
    ASSERT_EQ(host.plug.get(kBass), program_normalized(engine::Program::defaults(), kBass));
    host.write_plain(kBass, 5.0);
    host.process();
    EXPECT_FLOAT_EQ(static_cast<float>(host.plug.to_plain(kBass, host.plug.get(kBass))), 5.0f);
}

}  // namespace
}  // namespace dizirev::plugin::testing
