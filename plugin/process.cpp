// The audio thread's block: buffer checks, one attempt at the engine lock, automation queues and
// the per-sample render. Nothing here allocates, frees or waits.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "dsp/denormals.hpp"
#include "plugin/automation.hpp"
#include "plugin/engine.hpp"
#include "plugin/host_params.hpp"
#include "plugin/methods.hpp"

namespace dizirev::plugin {

using namespace vst3;

namespace {

// Pointers into the host's memory, good for one block only. While input_present is false the input
// pointers stay null and the render feeds zeros instead.
struct ProcessBuffers {
    bool input_present = false;
    const float* input_left = nullptr;
    const float* input_right = nullptr;
    AudioBusBuffers* output_bus = nullptr;
    float* output_left = nullptr;
    float* output_right = nullptr;
    std::uint64_t samples = 0;
};

bool aligned(const void* p, std::uintptr_t alignment) {
    return (reinterpret_cast<std::uintptr_t>(p) % alignment) == 0;
}

// A channel of n floats: present, aligned and not wrapping around the address range.
bool usable_channel(const float* p, std::uint64_t n) {
    if (p == nullptr || !aligned(p, alignof(float)))
        return false;
    // Taking the length from the top of the range avoids computing an end address that could
    // itself wrap.
    return reinterpret_cast<std::uintptr_t>(p) <= UINTPTR_MAX - 4 * n;
}

// Checks everything the render will touch before the engine lock is tried, and answers nothing at
// the first misfit. An absent input is accepted, while a malformed one refuses the block.
std::optional<ProcessBuffers> validate_process_buffers(const ProcessData& data,
                                                       bool input_bus_active) {
    if (data.numSamples <= 0 || data.symbolicSampleSize != kSample32 || data.numOutputs != 1 ||
        data.outputs == nullptr || !aligned(data.outputs, 8)) {
        return std::nullopt;
    }
    ProcessBuffers b;
    b.samples = static_cast<std::uint64_t>(data.numSamples);
    if (input_bus_active && data.numInputs > 0) {
        if (data.inputs == nullptr || !aligned(data.inputs, 8))
            return std::nullopt;
        const AudioBusBuffers& in = data.inputs[0];
        // A bus with no channels or no channel array counts as no input, not as an error.
        if (in.numChannels > 0 && in.channelBuffers32 != nullptr) {
            if (!aligned(in.channelBuffers32, 8))
                return std::nullopt;
            b.input_left = in.channelBuffers32[0];
            // A mono input feeds both sides; the second pointer is read only when there is more
            // than one channel.
            b.input_right = in.numChannels == 1 ? in.channelBuffers32[0] : in.channelBuffers32[1];
            if (!usable_channel(b.input_left, b.samples) ||
                !usable_channel(b.input_right, b.samples)) {
                return std::nullopt;
            }
            b.input_present = true;
        }
    }
    AudioBusBuffers& out = data.outputs[0];
    if (out.numChannels != 2 || out.channelBuffers32 == nullptr ||
        !aligned(out.channelBuffers32, 8)) {
        return std::nullopt;
    }
    b.output_bus = &out;
    b.output_left = out.channelBuffers32[0];
    b.output_right = out.channelBuffers32[1];
    if (!usable_channel(b.output_left, b.samples) || !usable_channel(b.output_right, b.samples))
        return std::nullopt;
    const auto l = reinterpret_cast<std::uintptr_t>(b.output_left);
    const auto r = reinterpret_cast<std::uintptr_t>(b.output_right);
    // The two outputs may not overlap, or writing one would spoil the other. With 64 samples their
    // starts must lie at least 256 bytes apart. Inputs are not compared with outputs, since the
    // render copies the input first.
    if ((l > r ? l - r : r - l) < 4 * b.samples)
        return std::nullopt;
    return b;
}

void silence_outputs(const ProcessBuffers& b) {
    std::memset(b.output_left, 0, b.samples * sizeof(float));
    std::memset(b.output_right, 0, b.samples * sizeof(float));
    // One bit per channel: 1 for left, 2 for right.
    b.output_bus->silenceFlags = 3;
}

// Renders the block along one of two paths, whole stretches without automation or sample by sample
// with it, and finds on the way which sides stayed silent.
tresult render_automated_block(const ProcessBuffers& b, AutomationSet& automation,
                               PluginEngine& engine) {
    const std::uint64_t n = b.samples;
    std::vector<float>& scratch_left = engine.scratch_left();
    std::vector<float>& scratch_right = engine.scratch_right();
    if (b.input_present) {
        // The scratch buffers are never grown here, as that would allocate; a block too large for
        // them is refused before any output is written.
        if (scratch_left.size() < n || scratch_right.size() < n)
            return kInvalidArgument;
        // Both sides are copied before the first output sample is written, because a host may pass
        // the same memory as input and output, even with the sides crossed.
        std::memmove(scratch_left.data(), b.input_left, n * sizeof(float));
        std::memmove(scratch_right.data(), b.input_right, n * sizeof(float));
    }
    bool input_silent = true;
    // Stops at the first sample that is not zero. Without an input the loop does not run and the
    // block counts as silent.
    for (std::uint64_t i = 0; b.input_present && input_silent && i < n; ++i)
        input_silent = scratch_left[i] == 0.0f && scratch_right[i] == 0.0f;
    engine.begin_feed(input_silent);
    bool left_silent = true;
    bool right_silent = true;
    // Without automation points the chain takes the block in stretches through its block entry.
    std::array<dsp::StereoFrame, 256> frames;
    // A block of 600 samples goes through as 256, 256 and 88. The loop condition includes the
    // count, so just one of the two loops runs.
    for (std::uint64_t i = 0; automation.count == 0 && i < n; i += frames.size()) {
        const std::span<dsp::StereoFrame> part(frames.data(), std::min<std::uint64_t>(n - i, 256));
        for (std::size_t k = 0; k < part.size(); ++k) {
            part[k] = b.input_present ? dsp::StereoFrame{scratch_left[i + k], scratch_right[i + k]}
                                      : dsp::StereoFrame{0.0f, 0.0f};
        }
        engine.render_block(part);
        for (std::size_t k = 0; k < part.size(); ++k) {
            b.output_left[i + k] = part[k][0];
            b.output_right[i + k] = part[k][1];
            left_silent = left_silent && part[k][0] == 0.0f;
            right_silent = right_silent && part[k][1] == 0.0f;
        }
    }
    for (std::uint64_t i = 0; automation.count != 0 && i < n; ++i) {
        // The queues step before the sample is rendered, so a change made at offset i is already
        // heard in sample i.
        for (std::uint64_t q = 0; q < automation.count; ++q) {
            AutomationQueue& queue = automation.queues[q];
            if (queue.parameter == kDeadQueue)
                continue;
            // A queue that answers false is marked dead and skipped for the rest of the block; the
            // others carry on.
            if (!queue.step(static_cast<std::int32_t>(i), engine))
                queue.parameter = kDeadQueue;
        }
        const dsp::StereoFrame in = b.input_present
                                        ? dsp::StereoFrame{scratch_left[i], scratch_right[i]}
                                        : dsp::StereoFrame{0.0f, 0.0f};
        const dsp::StereoFrame out = engine.render(in);
        engine.feed_analysis_tap();
        b.output_left[i] = out[0];
        b.output_right[i] = out[1];
        left_silent = left_silent && out[0] == 0.0f;
        right_silent = right_silent && out[1] == 0.0f;
    }
    b.output_bus->silenceFlags = (left_silent ? 1u : 0u) | (right_silent ? 2u : 0u);
    // The feed is told of silence only when the input and both outputs were zero throughout.
    engine.end_feed(input_silent && left_silent && right_silent, n);
    return kResultOk;
}

// When the blend moved what the host shows for other parameters, the values that now play go to
// the host's output parameter changes, one point at the block's last sample each, so the host
// shows and records them without waiting for a re-read. Only the moved values are told, and only
// while the engine plays the store's latest program: a value the host wrote that the engine has
// not adopted yet is never answered with the value it replaces.
void report_moved_values(ProcessData& data, PluginEngine& engine) noexcept {
    void* changes = data.outputParameterChanges;
    // Leaving here does not take the pending report, so a later block can still send it.
    if (changes == nullptr || !engine.current())
        return;
    if (!engine.host_echo().take_report())
        return;
    std::array<float, kHostParamCount> values{};
    for (std::uint32_t id = 0; id < kHostParamCount; ++id)
        values[id] = program_normalized(engine.program(), id);
    // The store may have received a newer program while the values were gathered. They are then
    // dropped and the report is put back for a later block.
    if (!engine.current()) {
        engine.host_echo().keep_report();
        return;
    }
    const auto& ct = table_of<IParameterChangesVtbl>(changes);
    // A block of 512 samples gives offset 511; an empty block gives 0 rather than -1.
    const std::int32_t offset = std::max(data.numSamples - 1, 0);
    for (std::uint32_t id = 0; id < kHostParamCount; ++id) {
        // Values the host already knows are left out, which keeps the report to those that moved.
        if (engine.host_echo().repeats(id, values[id]))
            continue;
        const ParamID param = id;
        std::int32_t queue_index = 0;
        void* queue = ct.addParameterData(changes, &param, &queue_index);
        if (queue == nullptr)
            continue;
        std::int32_t point_index = 0;
        // The echo records a value as told only once the host has accepted the point.
        if (table_of<IParamValueQueueVtbl>(queue).addPoint(queue, offset, values[id],
                                                           &point_index) == kResultOk) {
            engine.host_echo().tell(id, values[id]);
        }
    }
}

}  // namespace

// Runs one block in a fixed order: checks, engine lock, automation, render, finish, report. The
// engine stays locked until the return, so the steps in between see one engine.
tresult process(PluginInstance& p, ProcessData* data) {
    if (data == nullptr)
        return kInvalidArgument;
    const std::int32_t n = data->numSamples;
    // The sign is tested first, since a negative count cast to unsigned would become huge.
    if (n < 0 || static_cast<std::uint64_t>(n) > p.max_block.load(std::memory_order_relaxed) ||
        data->symbolicSampleSize != kSample32) {
        return kInvalidArgument;
    }
    p.store->host_echo().count_block();
    std::optional<ProcessBuffers> buffers;
    // An empty block carries parameter changes only, so its buffers are neither checked nor
    // touched.
    if (n > 0) {
        buffers =
            validate_process_buffers(*data, p.input_bus_active.load(std::memory_order_relaxed));
        if (!buffers)
            return kInvalidArgument;
    }
    auto engine = p.engine.try_lock();
    // The lock is tried once, never waited for. When it is held elsewhere or no engine exists, the
    // checked outputs are zeroed so the host does not play stale memory.
    if (!engine || !*engine) {
        if (buffers)
            silence_outputs(*buffers);
        return kResultFalse;
    }
    PluginEngine& e = **engine;
    // Silences decay into subnormals that would slow the chain many times over; the host's own
    // floating-point mode comes back when the block ends.
    const dsp::FlushDenormals flush_denormals;
    e.prepare_block(data->processMode != kRealtime);
    // Built after prepare_block, from the program the engine holds at that point.
    AutomationSet automation = AutomationSet::build(data->inputParameterChanges, e.program(), n);
    if (n == 0) {
        apply_remaining_points(automation, e);
        e.finish_block();
        report_moved_values(*data, e);
        return kResultOk;
    }
    // With the output bus off, the points still take effect and the block is still finished, so
    // the parameters do not fall behind; only the sound is replaced by silence.
    if (!p.output_bus_active.load(std::memory_order_relaxed)) {
        apply_remaining_points(automation, e);
        e.finish_block();
        report_moved_values(*data, e);
        silence_outputs(*buffers);
        return kResultOk;
    }
    const tresult answer = render_automated_block(*buffers, automation, e);
    // Runs even when the render refused the block, so each prepare_block is matched by a
    // finish_block. The report comes after it and reads the engine's program as the block left it.
    e.finish_block();
    report_moved_values(*data, e);
    return answer;
}

}  // namespace dizirev::plugin
