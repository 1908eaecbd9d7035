/*
 * Runs the audio side of one plug-in instance: a main chain plays the store's program, and a
 * second chain can be crossfaded in to preview another patch. A block goes through prepare_block,
 * then automation and rendering, then finish_block. Program changes from the store or from
 * automation land in program_ and set dirty_, and tick hands them to the main chain at the next
 * render. What automation changed goes back to the store once, at the end of the block.
 */
#include "plugin/engine.hpp"

#include <algorithm>
#include <array>
#include <thread>

#include "plugin/host_params.hpp"

namespace dizirev::plugin {

std::unique_ptr<PluginEngine> PluginEngine::rebuild(std::shared_ptr<ParamStore> store,
                                                    std::uint32_t rate, std::size_t max_block) {
    auto engine = std::make_unique<PluginEngine>(std::move(store), rate);
    engine->scratch_left_.assign(max_block, 0.0f);
    engine->scratch_right_.assign(max_block, 0.0f);
    return engine;
}

// The parameter is moved from first, so tap_ has to read the member store_, which must therefore
// be declared before tap_.
PluginEngine::PluginEngine(std::shared_ptr<ParamStore> store, std::uint32_t rate)
    : store_(std::move(store)), tap_(store_->analysis_rings(), rate) {
    const StoreSnapshot snapshot = store_->read();
    main_ = std::make_unique<dsp::MixbusChain>(rate, snapshot.program.effective());
    store_->set_sample_rate(std::clamp<std::uint32_t>(rate, 8000, 384000));
    preview_ = std::make_unique<dsp::MixbusChain>(rate, dsp::Patch::defaults());
    // A full crossfade takes 8 ms: at 48000 Hz that is 384 frames, so each frame moves position_
    // by 1/384.
    step_ = 1.0f / (static_cast<float>(rate) * 0.008f);
    quiet_limit_ = 2 * static_cast<std::uint64_t>(rate);
    program_ = snapshot.program;
    store_sequence_ = snapshot.sequence;
}

void PluginEngine::adopt_store_program() noexcept {
    if (store_->sequence() == store_sequence_)
        return;
    // If the read yields nothing, store_sequence_ stays old and the next call tries again; the
    // current program plays on meanwhile.
    if (auto snapshot = store_->try_read()) {
        program_ = snapshot->program;
        store_sequence_ = snapshot->sequence;
        dirty_ = true;
    }
}

void PluginEngine::prepare_block(bool offline) noexcept {
    adopt_store_program();
    metering_ = store_->editor_slot_taken();
    offline_ = offline;

    bool level_match = false;
    auto mode = dsp::ListenMode::Stereo;
    if (!offline && metering_) {
        const std::uint32_t w = store_->monitor_word();
        level_match = (w & 1u) != 0;
        // Bit 0 is the level match and the bits above it the mode: 5 gives level match with mode
        // 2. A word of 8 or more falls back to mode 0, so the cast never sees a mode above 3.
        mode = static_cast<dsp::ListenMode>(w < 8 ? w >> 1 : 0);
    }
    main_->set_monitor(level_match, mode);
    const bool reset_meters = store_->take_meter_reset();

    if (offline) {
        engaged_ = false;
        hold_ = 0;
        position_ = 0.0f;
        if (reset_meters)
            main_->reset_meters();
        return;
    }

    const std::uint64_t seen = store_->preview_sequence();
    if (seen != preview_sequence_ && (seen & 1u) == 0) {
        if (auto record = store_->try_read_preview(preview_sequence_)) {
            preview_patch_ = record->patch;
            preview_sequence_ = record->sequence;
        }
    }

    if (preview_patch_ && metering_) {
        preview_->set_params(*preview_patch_);
        // Only a preview starting from fully faded out is reset and held back. One re-engaged
        // during its fade-out carries on from the current position_, without a jump.
        if (!engaged_ && position_ == 0.0f) {
            preview_->reset();
            hold_ = kPreviewHold;
        }
        engaged_ = true;
        preview_->set_monitor(level_match, mode);
        if (reset_meters) {
            main_->reset_meters();
            preview_->reset_meters();
        }
    } else {
        engaged_ = false;
        // The preview is still audible while it fades out, so it keeps following the monitor
        // settings.
        if (position_ > 0.0f) {
            preview_->set_monitor(level_match, mode);
            if (reset_meters) {
                main_->reset_meters();
                preview_->reset_meters();
            }
        } else if (reset_meters) {
            main_->reset_meters();
        }
    }
}

void PluginEngine::tick() noexcept {
    if (!dirty_)
        return;
    main_->set_params(program_.effective());
    dirty_ = false;
}

void PluginEngine::apply_automation(std::uint32_t id, float plain) noexcept {
    if (id >= kHostParamCount)
        return;
    const engine::Program before = program_;
    if (!program_apply_plain(program_, id, plain))
        return;
    if (!engine::program_changed(before, program_))
        return;
    // The host only knows about the parameter it automated, so it is asked to read the others
    // again when they moved too.
    if (edit_moves_other_values(before, program_, id))
        store_->host_echo().request_reread();
    dirty_ = true;
    write_back_ = true;
}

dsp::StereoFrame PluginEngine::render(dsp::StereoFrame in) noexcept {
    tick();
    const dsp::StereoFrame main = main_->process_monitored(in);
    if (offline_)
        return main_->output_frame();
    if (!engaged_ && position_ == 0.0f)
        return main;

    // The preview chain runs during the hold as well, so its state has settled on the signal
    // before any of it is heard.
    const dsp::StereoFrame preview = preview_->process_monitored(in);
    if (hold_ > 0) {
        --hold_;
        return main;
    }
    const bool bypass_on = main_->pending().switch_on(dsp::param_id::kBypass);
    // Bypass on the main chain fades the preview out even while it is engaged, and it fades back
    // in once bypass is off.
    if (bypass_on || !engaged_) {
        position_ = std::max(position_ - step_, 0.0f);
    } else {
        position_ = std::min(position_ + step_, 1.0f);
    }
    if (position_ == 1.0f)
        return preview;
    if (position_ == 0.0f)
        return main;
    return {main[0] + (preview[0] - main[0]) * position_,
            main[1] + (preview[1] - main[1]) * position_};
}

void PluginEngine::render_block(std::span<dsp::StereoFrame> frames) noexcept {
    tick();
    // The analysis tap reads the chain after every frame, so an open editor's metering keeps the
    // frame-by-frame path.
    if ((metering_ && feeding_) || (!offline_ && (engaged_ || position_ != 0.0f))) {
        for (dsp::StereoFrame& f : frames) {
            f = render(f);
            feed_analysis_tap();
        }
        return;
    }
    if (!offline_) {
        main_->process_monitored_block(frames, frames);
        return;
    }
    // Offline the monitor stage still runs (its fades move on) but the unmonitored frames play.
    std::array<dsp::StereoFrame, 256> monitored;
    // Works in pieces that fit the buffer: 600 frames go as 256, 256 and 88. The monitored output
    // is discarded.
    while (!frames.empty()) {
        const std::size_t n = std::min(frames.size(), monitored.size());
        main_->process_monitored_block(frames.first(n), std::span(monitored.data(), n),
                                       frames.first(n));
        frames = frames.subspan(n);
    }
}

void PluginEngine::finish_block() noexcept {
    if (write_back_) {
        // Adding 2 matches the store's count after our own publish, so the next block does not
        // read it back as a foreign change. If the publish is refused, the count stays behind and
        // the next block adopts the store's program.
        if (store_->publish(store_sequence_, program_))
            store_sequence_ += 2;
        write_back_ = false;
    }
    if (metering_)
        tap_.push_snapshot(*main_, *preview_, position_);
}

void PluginEngine::reset() noexcept {
    adopt_store_program();
    // Parameters go in before the reset, so the chain restarts on the current program. The preview
    // chain is left alone because prepare_block resets it when it next engages from position 0.
    tick();
    main_->reset();
    engaged_ = false;
    hold_ = 0;
    position_ = 0.0f;
}

}  // namespace dizirev::plugin
