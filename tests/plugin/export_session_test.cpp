// A DAW's session around an offline export, call for call as such a host makes it: play with the
// editor open, stop, re-set-up for the offline render (processing and activation off, set-up, on
// again), a latency pre-roll of flagged silence, 64-frame periods processed in place with an
// empty flush call in each, the cycle where the pre-roll ends split in two, back to playback,
// save, and the plug-in terminated and released at once. The audio calls run on a thread of
// their own while the host's interface thread reads every value and saves, and the editor's
// thread analyses what is played.
//
// Every buffer the plug-in is handed (the samples of each channel, the channel tables, the bus
// records, the process record and its context) is a heap block of exactly its size, so that under
// the sanitizer build any access past either end of one, or into memory already handed back,
// fails here. Without the sanitizer the same calls check by value that nothing of the host's but
// the block's own samples and the output's silence flags changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "plugin/editor/host_surface.hpp"
#include "plugin/host_params.hpp"
#include "plugin/instance.hpp"
#include "tests/plugin/plug.hpp"
#include "tests/support/eventually.hpp"

namespace dizirev::plugin::testing {
namespace {

using namespace vst3;

constexpr std::int32_t kPeriod = 64;
constexpr double kRate = 48000.0;
// What the host keeps in the parts of its port buffers a call does not cover.
constexpr float kHostSample = 5.0f;

// A block of exactly `n` objects on the heap, zeroed.
template <class T>
std::unique_ptr<T[]> exact(std::size_t n) {
    return std::make_unique<T[]>(n);
}

struct Variant {
    const char* name;
    bool editor;          // the editor is open while the session plays and exports
    bool in_place;        // the outputs are the inputs' own buffers
    bool report_changes;  // the host hands an output parameter change list
    bool context;         // the host hands a process context
    bool terminate_open;  // terminate comes while the editor is still attached
    bool set_up_again;    // the host sets the plug-in up again for the offline render
};

// The frame surface of a host that draws nothing: it takes the frames and asks for nothing.
struct QuietSurface {
    std::atomic<int> presents{0};
    editor::HostSurfaceCallbacks table{
        .version = 1,
        .size = 48,
        .user_data = this,
        .present = [](void* u, const std::uint32_t*, std::uint32_t,
                      std::uint32_t) { ++static_cast<QuietSurface*>(u)->presents; },
        .poll_events = [](void*, editor::HostInputEvent*, std::uint32_t) -> std::uint32_t {
            return 0;
        },
        .request_repaint = [](void*, std::uint32_t) -> std::uint8_t { return 1; },
        .set_cursor = [](void*, std::uint8_t) {},
    };
};

// The host's side of the audio calls: its port buffers of one period per channel, and the records
// it hands to process.
class AudioHost {
  public:
    explicit AudioHost(const Variant& v) : variant_(v) {
        for (std::size_t c = 0; c < 2; ++c) {
            ports_[c] = exact<float>(kPeriod);
            outs_[c] = exact<float>(kPeriod);
        }
        if (v.context)
            context_ = exact<std::uint8_t>(160);
    }

    // One call of `n` frames at `offset` into the period. `silent` input is zeros flagged as
    // silence; `automate` hands a point moving the blend.
    void call(const Plug& p, std::int32_t mode, std::int32_t offset, std::int32_t n, bool silent,
              bool automate) {
        auto in_ptrs = exact<float*>(2);
        auto out_ptrs = exact<float*>(2);
        auto in_bus = exact<AudioBusBuffers>(1);
        auto out_bus = exact<AudioBusBuffers>(1);
        auto data = exact<ProcessData>(1);
        const auto at = static_cast<std::size_t>(offset);
        const auto count = static_cast<std::size_t>(n);
        for (std::size_t c = 0; c < 2; ++c) {
            std::fill_n(ports_[c].get(), kPeriod, kHostSample);
            std::fill_n(outs_[c].get(), kPeriod, kHostSample);
            for (std::size_t i = 0; i < count; ++i)
                ports_[c][at + i] = silent ? 0.0f : noise_(rng_);
            in_ptrs[c] = ports_[c].get() + at;
            out_ptrs[c] = (variant_.in_place ? ports_[c] : outs_[c]).get() + at;
        }
        in_bus[0].numChannels = 2;
        in_bus[0].silenceFlags = silent ? 3u : 0u;
        in_bus[0].channelBuffers32 = in_ptrs.get();
        out_bus[0].numChannels = 2;
        out_bus[0].channelBuffers32 = out_ptrs.get();
        ParamValueQueue blend(39, {{0, automate ? 0.3 + 0.4 * unit_(rng_) : 0.0}});
        ParameterChanges changes;
        if (automate)
            changes.queues = {&blend};
        ParameterChanges reported;
        ProcessData& d = data[0];
        d.processMode = mode;
        d.symbolicSampleSize = kSample32;
        d.numSamples = n;
        d.numInputs = 1;
        d.numOutputs = 1;
        d.inputs = in_bus.get();
        d.outputs = out_bus.get();
        d.inputParameterChanges = reinterpret_cast<IParameterChanges*>(&changes);
        d.outputParameterChanges =
            variant_.report_changes ? reinterpret_cast<IParameterChanges*>(&reported) : nullptr;
        d.processContext = reinterpret_cast<ProcessContext*>(context_.get());
        std::array<std::vector<float>, 2> inputs;
        for (std::size_t c = 0; c < 2; ++c)
            inputs[c].assign(ports_[c].get(), ports_[c].get() + kPeriod);
        const ProcessData before = d;
        const AudioBusBuffers in_before = in_bus[0];
        ASSERT_EQ(p.at().process(p.a(), data.get()), kResultOk) << offset << "+" << n;
        EXPECT_EQ(std::memcmp(&before, &d, sizeof d), 0) << "the process record";
        EXPECT_EQ(std::memcmp(&in_before, in_bus.get(), sizeof in_before), 0) << "the input bus";
        EXPECT_EQ(out_bus[0].numChannels, 2);
        EXPECT_EQ(out_bus[0].channelBuffers32, out_ptrs.get());
        for (std::size_t c = 0; c < 2; ++c) {
            EXPECT_EQ(in_ptrs[c], ports_[c].get() + at);
            EXPECT_EQ(out_ptrs[c], (variant_.in_place ? ports_[c] : outs_[c]).get() + at);
            if (!variant_.in_place) {
                ASSERT_TRUE(std::equal(inputs[c].begin(), inputs[c].end(), ports_[c].get()))
                    << "the input of channel " << c << " was written";
            }
            const float* written = variant_.in_place ? ports_[c].get() : outs_[c].get();
            for (std::size_t i = 0; i < static_cast<std::size_t>(kPeriod); ++i) {
                if (i < at || i >= at + count)
                    ASSERT_EQ(written[i], kHostSample) << "outside the call, sample " << i;
                else
                    ASSERT_TRUE(std::isfinite(written[i])) << "sample " << i;
            }
        }
        for (const ParamValueQueue* q : reported.queues) {
            EXPECT_LT(q->id, kHostParamCount);
            for (const auto& [point, value] : q->points) {
                EXPECT_GE(point, 0);
                EXPECT_LT(point, std::max(n, 1));
                EXPECT_TRUE(value >= 0.0 && value <= 1.0);
            }
        }
    }

    // Whole periods of programme, each with an empty flush call before it.
    void periods(const Plug& p, std::int32_t mode, int count, bool automate) {
        for (int b = 0; b < count && !::testing::Test::HasFatalFailure(); ++b) {
            call(p, mode, 0, 0, true, false);
            call(p, mode, 0, kPeriod, false, automate && b % 5 == 0);
        }
    }

  private:
    Variant variant_;
    std::array<std::unique_ptr<float[]>, 2> ports_;
    std::array<std::unique_ptr<float[]>, 2> outs_;
    std::unique_ptr<std::uint8_t[]> context_;
    std::mt19937 rng_{49};
    std::normal_distribution<float> noise_{0.0f, 0.25f};
    std::uniform_real_distribution<double> unit_{0.0, 1.0};
};

void set_up(const Plug& p, std::int32_t mode) {
    ProcessSetup setup{mode, kSample32, kPeriod, kRate};
    ASSERT_EQ(p.at().setupProcessing(p.a(), &setup), kResultOk);
}
void start(const Plug& p) {
    ASSERT_EQ(p.ct().setActive(p.c(), 1), kResultOk);
    ASSERT_EQ(p.at().setProcessing(p.a(), 1), kResultOk);
}
void stop(const Plug& p) {
    ASSERT_EQ(p.at().setProcessing(p.a(), 0), kResultOk);
    ASSERT_EQ(p.ct().setActive(p.c(), 0), kResultOk);
}

// Runs `audio` on an audio thread while the interface thread reads every value and saves, as a
// host's controls and its session do meanwhile.
template <class Audio>
void while_the_interface_reads(const Plug& p, Audio&& audio) {
    std::atomic<bool> done{false};
    std::thread audio_thread([&] {
        audio();
        done.store(true);
    });
    int rounds = 0;
    while (!done.load() || rounds == 0) {
        for (ParamID id = 0; id < kHostParamCount; ++id) {
            const double value = p.get(id);
            EXPECT_TRUE(value >= 0.0 && value <= 1.0) << id;
        }
        if (rounds++ % 8 == 0) {
            MemoryStream saved;
            EXPECT_EQ(p.ct().getState(p.c(), &saved), kResultOk);
        }
        std::this_thread::yield();
    }
    audio_thread.join();
}

void export_session(const Variant& v) {
    auto p = std::make_unique<Plug>();
    ComponentHandler handler;
    ASSERT_EQ(p->et().setComponentHandler(p->e(), &handler), kResultOk);
    SpeakerArrangement in = kStereo;
    SpeakerArrangement out = kStereo;
    ASSERT_EQ(p->at().setBusArrangements(p->a(), &in, 1, &out, 1), kResultOk);
    ASSERT_EQ(p->ct().activateBus(p->c(), kAudio, kInput, 0, 1), kResultOk);
    ASSERT_EQ(p->ct().activateBus(p->c(), kAudio, kOutput, 0, 1), kResultOk);
    set_up(*p, kRealtime);
    start(*p);

    QuietSurface surface;
    Ref view;
    if (v.editor) {
        view = Ref(p->et().createView(p->e(), "editor"));
        ASSERT_TRUE(view);
        ASSERT_EQ(vt<IPlugViewVtbl>(view.get())
                      .attached(view.get(), &surface.table, editor::kFrameSurfaceType),
                  kResultOk);
    }

    AudioHost host(v);
    // A quarter of a second of playback.
    while_the_interface_reads(*p, [&] { host.periods(*p, kRealtime, 188, true); });
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    // The export: transport stopped, the plug-in set up again for the offline render (or only
    // told by each call's mode).
    if (v.set_up_again) {
        stop(*p);
        set_up(*p, kOffline);
        start(*p);
    }
    while_the_interface_reads(*p, [&] {
        // The latency pre-roll: flagged silence, the cycle in which it ends split in two.
        const auto preroll = static_cast<std::int32_t>(kLatencySamples) + 24;
        std::int32_t at = 0;
        for (; at + kPeriod <= preroll && !::testing::Test::HasFatalFailure(); at += kPeriod) {
            host.call(*p, kOffline, 0, 0, true, false);
            host.call(*p, kOffline, 0, kPeriod, true, false);
        }
        const std::int32_t rest = preroll - at;
        host.call(*p, kOffline, 0, rest, true, false);
        host.call(*p, kOffline, rest, kPeriod - rest, false, true);
        // One second of the session.
        host.periods(*p, kOffline, 750, true);
    });
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    // Back to playback, a few periods, the session saved.
    stop(*p);
    set_up(*p, kRealtime);
    start(*p);
    host.periods(*p, kRealtime, 16, false);
    MemoryStream component_state;
    MemoryStream controller_state;
    EXPECT_EQ(p->ct().getState(p->c(), &component_state), kResultOk);
    EXPECT_EQ(p->et().getState(p->e(), &controller_state), kResultOk);

    // The editor really ran beside the audio.
    if (v.editor) {
        EXPECT_TRUE(dizirev::test::eventually([&] { return surface.presents.load() > 0; }));
    }

    // Closing: processing off, the editor closed (or left for terminate to close), terminate,
    // every reference released at once.
    stop(*p);
    if (view && !v.terminate_open) {
        EXPECT_EQ(vt<IPlugViewVtbl>(view.get()).removed(view.get()), kResultOk);
    }
    EXPECT_EQ(p->ct().terminate(p->c()), kResultOk);
    p.reset();
    if (view && v.terminate_open) {
        EXPECT_EQ(vt<IPlugViewVtbl>(view.get()).removed(view.get()), kResultOk);
    }
    view.reset();
    EXPECT_EQ(handler.refs.load(), 1);
}

TEST(ExportSession, PlaysExportsSavesAndClosesTouchingOnlyItsOwnSamples) {
    const Variant variants[] = {
        {"editor open, in place, changes reported, context", true, true, true, true, false, true},
        {"headless, in place, no change list, no context", false, true, false, false, false, true},
        {"editor open, separate outputs, not set up again, terminated with the editor attached",
         true, false, true, false, true, false},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        export_session(v);
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
}  // namespace dizirev::plugin::testing
