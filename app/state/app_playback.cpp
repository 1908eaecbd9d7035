// Playback, live input, devices and route, audition edits, Dov Uduzur, the reference tone match
// and the meter reset. Everything reaches the workers through their non-blocking handles.
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/state/app_state.hpp"
#include "dsp/presets.hpp"
#include "engine/service/comparison.hpp"
#include "engine/service/passages.hpp"

namespace dizirev::app {

namespace {

engine::StereoSpectrum spectrum_of(const engine::TrackAnalysis& analysis) {
    engine::StereoSpectrum s;
    s.bands = analysis.mean_bands;
    s.levels = analysis.band_levels;
    s.bins = analysis.mean_spectrum;
    s.correlation = analysis.correlation;
    return s;
}

}  // namespace

// Playback start and the pushes in seek() and poll_audio_io() all take their settings from here,
// so a new setting has to be added here to reach the audio side.
engine::RenderSettings AppState::render_settings() const {
    engine::RenderSettings s;
    s.selection = selection;
    std::optional<dsp::Patch> assist_params;
    if (mix_assist)
        assist_params = mix_assist->live_params();
    // An open mix assist overrides the audition, but only while live_params() returns a patch;
    // otherwise the audition's effective patch is used.
    s.patch = assist_params.value_or(audition.program().effective());
    s.level_match = match_level != 0;
    // The stored mode is a plain byte, so the clamp keeps the cast between 0 and 3; a value of 7
    // becomes 3.
    s.listen_mode = static_cast<dsp::ListenMode>(std::min<std::uint8_t>(listen_mode, 3));
    s.repeat = repeat;
    return s;
}

// Live input has no pause, so it stops instead. Without a session one is started at the current
// position, and with a session only its transport is toggled.
void AppState::play_pause() {
    if (live_input) {
        stop();
        return;
    }
    if (!audio_io)
        return;
    engine::PlaybackSession* session = audio_io->session();
    if (session == nullptr) {
        if (!source) {
            // With no audio loaded yet, the wish to play is remembered instead of being refused.
            play_when_ready = true;
            return;
        }
        set_status("Preparing audio");
        if (audio_io->start(route, source, render_settings(), rings, position)) {
            playing = true;
        } else {
            mix_assist_requested = false;
            set_notice("Finish the current task first");
        }
        return;
    }
    const auto& transport = session->transport();
    transport->set_playing(!transport->playing());
    // The flag is read back from the transport, which holds the real state; poll_audio_io()
    // mirrors it the same way.
    playing = transport->playing();
}

void AppState::stop() {
    mix_assist_requested = false;
    // The rewind goes to the start of the selection: one that starts at 0.25 rewinds to 0.25, and
    // no selection rewinds to 0.
    const float start = selection ? selection->start : 0.0f;
    if (audio_io) {
        // Live input ends its stream and drops its measurements. File playback keeps the session,
        // paused and rewound, so the next play_pause() only has to toggle the transport.
        if (live_input) {
            (void)audio_io->stop();
            reset_analysis();
        } else if (engine::PlaybackSession* session = audio_io->session()) {
            session->transport()->set_playing(false);
            session->transport()->request_seek(start);
        }
    }
    playing = false;
    position = start;
    live_input = false;
    play_when_ready = false;
    set_status(idle_status());
}

// The position is a fraction of the whole track, so 1.4 becomes 1.0. A NaN or infinite value keeps
// the old position and requests no seek, but the settings are still pushed.
void AppState::seek(float x) {
    position = std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : position;
    if (!audio_io)
        return;
    if (engine::PlaybackSession* session = audio_io->session()) {
        // The settings go first so that a selection just set by set_selection() is handed over
        // before the jump into it is requested.
        engine::push_render_settings(*session, render_settings());
        if (std::isfinite(x))
            session->transport()->request_seek(position);
    }
}

// Clearing the selection returns early and leaves position and playback as they are; the next poll
// passes the change on to the session.
void AppState::set_selection(std::optional<engine::Passage> next) {
    selection = next;
    if (!selection)
        return;
    seek(selection->start);
    if (mix_assist)
        mix_assist->set_passage(*selection, audition);
    // play_pause() is a toggle, so calling it while audio already plays would pause it.
    if (!playing)
        play_pause();
}

void AppState::try_demo() {
    play_when_ready = true;
    // A loaded source without a name counts as the demo, so it is played again rather than opened
    // again.
    if (source && source_name.empty() && !live_input) {
        play_when_ready = false;
        if (!playing)
            play_pause();
        return;
    }
    // Here play_when_ready stays set on purpose, because nothing can be played yet.
    if (!source && (job_running() || !files))
        return;  // playback starts when the audio arrives
    play_when_ready = false;
    request_open(OpenTarget{OpenTarget::Demo{}});
}

void AppState::toggle_live_input() {
    mix_assist_requested = false;
    if (live_input) {
        stop();
        return;
    }
    if (!audio_io)
        return;
    // The new ring buffers must exist before start(), which is handed them; creating them
    // afterwards would leave the stream on the old ones.
    fresh_analysis();
    if (audio_io->start(route, nullptr, render_settings(), rings, 0.0f)) {
        live_input = true;
        playing = true;
        set_status("Preparing audio");
    } else {
        set_notice("Finish the current task first");
    }
}

void AppState::refresh_devices() {
    if (host_mode || devices_refreshing || !audio_io)
        return;
    // The flag is set only when the command was accepted, so a refused request can be repeated at
    // once, while an accepted one blocks further requests.
    if (audio_io->send(engine::IoCommand{engine::IoCommand::ListDevices{}})) {
        devices_refreshing = true;
    } else {
        mix_assist_requested = false;
        set_notice("Finish the current task first");
    }
}

void AppState::set_route(engine::Route next) {
    next = next.sanitized();
    if (host_mode || next == route)
        return;
    // This is compared before the new route overwrites the old one. During file playback only a
    // change of frames or output restarts the stream; with live input any change does.
    const bool restart = next.frames != route.frames || next.output != route.output || live_input;
    if (memory_.store_route)
        memory_.store_route(next);
    route = std::move(next);
    if (!restart || !audio_io)
        return;
    // This is read before reset_analysis() clears both flags. Live input gives false, so it is not
    // started again after a route change.
    const bool was_playing = playing && !live_input;
    if (!live_input) {
        if (engine::PlaybackSession* session = audio_io->session())
            position = session->transport()->playhead();
    }
    (void)audio_io->stop();
    reset_analysis();
    if (was_playing)
        play_pause();
}

void AppState::poll_audio_io() {
    const engine::RenderSettings settings = render_settings();
    if (!audio_io)
        return;
    // All waiting events are handled before the session is looked up, so the lookup below reflects
    // what they changed.
    while (std::optional<engine::IoEvent> event = audio_io->next_event())
        handle_io_event(*event);
    if (engine::PlaybackSession* session = audio_io->session()) {
        engine::push_render_settings(*session, settings);
        playing = session->transport()->playing();
        // Live input has no place in a track, so the position is left alone.
        if (!live_input)
            position = session->transport()->playhead();
    }
}

void AppState::edit_audition(const engine::AuditionRequest& request) {
    using R = engine::AuditionRequest;
    mix_assist_requested = false;
    // An index outside the factory presets is dropped before close_mix_assist() runs, so a bad
    // request does not cost the user an open assist.
    if (const auto* preset = std::get_if<R::FactoryPreset>(&request.request);
        preset != nullptr && preset->index >= dsp::kFactoryPresetCount)
        return;
    // These three requests act on the audition itself, so an open assist is closed first. Every
    // other edit goes to the assist while it is open.
    const bool audition_only = std::holds_alternative<R::FactoryPreset>(request.request) ||
                               std::holds_alternative<R::Select>(request.request) ||
                               std::holds_alternative<R::Reset>(request.request);
    if (audition_only)
        close_mix_assist();
    bool refused = false;
    if (mix_assist && !audition_only) {
        // Changing the bypass ends the busy state first, so apply() no longer finds the assist
        // busy.
        if (const auto* set = std::get_if<R::SetValue>(&request.request);
            set != nullptr && set->id == dsp::param_id::kBypass && mix_assist->busy())
            mix_assist->set_busy(false);
        refused = !mix_assist->apply(request);
    } else {
        refused = !audition.apply(request);
    }
    if (refused)
        set_status("File error");
}

engine::AuditionView AppState::current_view() const {
    return mix_assist ? mix_assist->view(audition) : audition.view();
}

// The request flag works as a latch. Returns that leave it set mean that the measurements are
// still on their way and a later call tries again; the other exits clear it.
void AppState::start_mix_assist() {
    if (!mix_assist_requested)
        return;
    if (mix_assist) {
        mix_assist_requested = false;
        return;
    }
    std::optional<engine::AssistSuggestion> suggestion;
    if (!host_mode && !live_input) {
        if (!source_analysis || !source) {
            if (job_running())
                return;  // the analysis is on its way
            mix_assist_requested = false;
            set_notice("No signal to analyze");
            return;
        }
        suggestion = engine::suggest_from_measurements(
            source_rate, spectrum_of(*source_analysis), source_analysis->integrated_lufs,
            source_analysis->true_peak_db, source_analysis->peak_level_db);
    } else {
        // At a progress of 0.8, for example, this returns without a notice and keeps the request
        // alive.
        if (!analysis || analysis->assist().progress() < 1.0f)
            return;
        suggestion = analysis->assist().suggest();
    }
    mix_assist_requested = false;
    if (!suggestion) {
        set_notice("No signal to analyze");
        return;
    }
    // An edit still in progress is closed before the bank is built from the audition.
    audition.end_gesture();
    auto bank = engine::AuditionBank::from_assist(audition, *suggestion);
    if (!bank) {
        set_notice("No signal to analyze");
        return;
    }
    // The comparison of the user's sound with the versions, on the same excerpt.
    engine::SharedComparisonSource compared;
    if (live_input || host_mode) {
        if (analysis) {
            if (std::optional<engine::AssistClip> clip = analysis->assist().summarize())
                compared = std::make_shared<const engine::ComparisonSource>(std::move(*clip));
        }
    } else if (source && source_analysis) {
        compared = std::make_shared<const engine::ComparisonSource>(
            engine::passage_for_selection(source, *source_analysis, selection));
    }
    // The comparison is optional: without an excerpt, or if its worker does not start, the assist
    // still opens, just without the link.
    if (files && compared) {
        if (auto link = engine::spawn_comparison_worker(std::move(compared), notifier))
            bank->attach_link(std::move(*link), audition);
    }
    mix_assist.emplace(std::move(*bank));
}

// The selected version is written to the audition before the assist goes away; close_mix_assist()
// drops it without writing.
void AppState::commit_mix_assist() {
    if (!mix_assist)
        return;
    (void)mix_assist->commit_selected(audition);
    mix_assist.reset();
}

void AppState::close_mix_assist() {
    mix_assist_requested = false;
    mix_assist.reset();
}

void AppState::match_reference() {
    if (!reference_analysis)
        return;
    engine::StereoSpectrum mine;
    // Live input uses the running analysis even if a file's analysis is still present, because
    // that one does not describe the incoming signal.
    if (live_input || !source_analysis) {
        if (!analysis)
            return;
        mine = analysis->input_display();
    } else {
        mine = spectrum_of(*source_analysis);
    }
    // The match starts from the patch in current_view(), and the result goes back to the same
    // owner, the assist if open or else the audition.
    std::optional<dsp::Patch> matched = engine::match_reference_bands(
        mine, spectrum_of(*reference_analysis), current_view().params);
    if (!matched)
        return;
    const bool refused =
        mix_assist ? !mix_assist->set_patch(*matched) : !audition.set_patch(*matched);
    if (refused)
        set_status("File error");
}

void AppState::reset_meters() {
    level_measurement.reset();
    if (analysis && rings)
        analysis->reset_meters(*rings);
    if (rings)
        rings->request_meter_reset();
}

}  // namespace dizirev::app
