#include "plugin/editor_app.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/state/native_dialog.hpp"
#include "app/views/window_frame.hpp"
#include "base/desktop.hpp"
#include "dsp/params.hpp"
#include "kit/i18n/language_memory.hpp"
#include "plugin/editor/host_surface.hpp"

namespace dizirev::plugin {

namespace {

bool scene_unchanged(const engine::Scene& a, const engine::Scene& b) {
    if (a.preset != b.preset)
        return false;
    for (std::size_t id = 0; id < dsp::kParamCount; ++id)
        if (!a.patch.stores_same(b.patch, id))
            return false;
    return true;
}

// Whether the meters still have something to show or to let fall: a level above the floor the
// meters draw, a gain reduction still shown, or a spectrum band the analysis counts as signal. A
// host runs silence through the plug-in while its transport stands; once what played has fallen
// away those blocks change nothing on screen. The true-peak reading is left out: it holds the
// highest peak since the meters were reset and never falls, so after the first playback it
// would keep the editor drawing, and the reels turning, for as long as the host sends silence.
bool meters_show_signal(const engine::AnalysisState& analysis) {
    constexpr float kShownFloorDb = -96.0f;
    constexpr float kShownReductionDb = 0.05f;
    const dsp::MeterSnapshot& s = analysis.snapshot();
    for (const float db : {s.input_peak_db[0], s.input_peak_db[1], s.output_peak_db[0],
                           s.output_peak_db[1], s.momentary_lufs, s.short_term_lufs})
        if (db > kShownFloorDb)
            return true;
    for (const float db :
         {s.compressor_reduction_db, s.limiter_reduction_db, s.contour_reduction_db[0],
          s.contour_reduction_db[1], s.contour_reduction_db[2]})
        if (db > kShownReductionDb)
            return true;
    const auto loud = [](const engine::StereoSpectrum& spectrum) {
        return std::any_of(spectrum.levels.begin(), spectrum.levels.end(),
                           [](float db) { return db > -75.0f; });
    };
    return loud(analysis.input_display()) || loud(analysis.output_display());
}

// The blend first, then the chain's parameters in id order.
constexpr auto kNotifyOrder = [] {
    std::array<std::uint32_t, kHostParamCount> order{};
    order[0] = kBlendId;
    for (std::uint32_t id = 0; id < kBlendId; ++id)
        order[id + 1] = id;
    return order;
}();

}  // namespace

std::unique_ptr<HostEditorApp> HostEditorApp::create(HostLink link,
                                                     std::shared_ptr<app::DialogService> dialogs) {
    if (!link.store || !link.edits)
        return nullptr;
    std::unique_ptr<EditorSlot> slot = claim_editor_slot(link.store);
    if (!slot)
        return nullptr;
    if (!dialogs)
        dialogs = std::make_shared<app::NativeDialogs>();
    return std::unique_ptr<HostEditorApp>(
        new HostEditorApp(std::move(link), std::move(slot), std::move(dialogs)));
}

HostEditorApp::HostEditorApp(HostLink link, std::unique_ptr<EditorSlot> slot,
                             std::shared_ptr<app::DialogService> dialogs)
    : link_(std::move(link)), slot_(std::move(slot)), dialogs_(std::move(dialogs)) {
    seen_loads_ = link_.store->program_loads();
}

HostEditorApp::~HostEditorApp() {
    // The application's workers stop before the slot goes: the preview and the monitor settings
    // return to their defaults only when nothing of the editor can publish them any more.
    app_.reset();
    slot_.reset();
}

void HostEditorApp::build(tk::Context& ctx) {
    kit::init_language(ctx);
    // The desktop's file dialogs, as the program has them, over the editor's own window when it
    // has one; their answers are read by the editor thread's frames.
    app::ParentWindow parent;
    if (const auto* window = ctx.memory().get<std::uint64_t>(tk::Id::of(editor::kEditorWindowKey)))
        parent.x11_window = *window;
    app::AppOptions options;
    options.host_mode = true;
    options.memory = app::context_memory(ctx);
    options.dialogs = dialogs_;
    options.parent = parent;
    const std::shared_ptr<std::atomic<bool>> flag = repaint_;
    options.wake = [flag] { flag->store(true, std::memory_order_release); };
    auto made = app::AppState::create(ctx, std::move(options));
    if (made) {
        app_ = std::move(*made);
    } else {
        app::register_interface_faces(ctx);
        app_ = app::AppState::with_defaults(true, app::context_memory(ctx));
        app_->notifier->install([flag] { flag->store(true, std::memory_order_release); });
        app_->use_file_dialogs(dialogs_, parent);
    }
}

void HostEditorApp::apply_host_language(tk::Context& ctx) {
    const std::optional<std::uint32_t> pending =
        ctx.memory().take<std::uint32_t>(tk::Id::of(editor::kHostLanguageKey));
    if (!pending)
        return;
    const auto language = static_cast<kit::Language>(*pending <= 9 ? *pending : 0);
    if (language != kit::active_language(ctx))
        kit::set_language(ctx, language);
}

void HostEditorApp::prepare_frame(tk::Context& ctx) {
    if (!app_)
        build(ctx);
    apply_host_language(ctx);
    // The meters read what the audio thread measures; a reset of the analysis must not take
    // them off that feed.
    if (app_->rings != link_.store->analysis_rings())
        app_->rings = link_.store->analysis_rings();
    pull();
}

void HostEditorApp::pull() {
    if (app_->audition.gesture())
        return;  // a host value never jumps under the user's pointer
    ParamStore& store = *link_.store;
    if (seen_ && *seen_ == store.sequence())
        return;
    const StoreSnapshot snapshot = store.read();
    seen_ = snapshot.sequence;
    const std::uint64_t loads = store.program_loads();
    const bool loaded = loads != seen_loads_;
    seen_loads_ = loads;
    const engine::Program& current = app_->audition.program();
    const bool same = !engine::program_changed(cache_, snapshot.program) &&
                      !engine::program_changed(current, snapshot.program);
    if (same && !loaded)
        return;
    // A program the host loads starts a new history; anything else the host changes is adopted
    // and the user's own steps stay undoable.
    const auto taken = loaded ? app_->audition.replace_program(snapshot.program)
                              : app_->audition.adopt_program(snapshot.program);
    if (taken)
        cache_ = snapshot.program;
}

void HostEditorApp::update(tk::Ui& ui) {
    if (!app_)
        return;
    tk::Context& ctx = ui.ctx();
    // The program's own frame: the keys only reach the shortcuts a host does not own itself, and
    // only while nothing modal or a text field has them.
    (void)app::window_frame(ui, *app_, view_, app::kEditorFrame);
    if (ctx.passes().will_discard())
        return;

    slot_->set_monitor(app_->match_level != 0, app_->listen_mode);
    std::optional<dsp::Patch> preview;
    if (app_->mix_assist)
        preview = app_->mix_assist->live_params();
    slot_->publish_preview(preview);

    const engine::Program program = app_->audition.program();
    if (engine::program_changed(cache_, program))
        push(program);
    if (!app_->audition.gesture())
        end_gestures();
}

void HostEditorApp::push(const engine::Program& program) {
    ParamStore& store = *link_.store;
    if (seen_ && store.publish(*seen_, program)) {
        *seen_ += 2;
    } else {
        // The host changed the store meanwhile: lay the user's change onto the host's program.
        const StoreSnapshot host = store.read();
        engine::Program merged = host.program;
        const std::uint8_t other =
            program.selected == engine::kSceneA ? engine::kSceneB : engine::kSceneA;
        if (engine::scenes_equal(program.scenes, cache_.scenes)) {
            program_set_morph(merged, program.morph);
        } else if (program.morph == cache_.morph && program.selected == cache_.selected &&
                   program.selected_scene().preset == cache_.selected_scene().preset &&
                   scene_unchanged(program.scenes[other], cache_.scenes[other])) {
            const dsp::Patch& mine = program.selected_scene().patch;
            const dsp::Patch& before = cache_.selected_scene().patch;
            for (std::size_t id = 0; id < dsp::kParamCount; ++id)
                if (!mine.stores_same(before, id))
                    merged.write_value(id, mine.plain(id));
        } else {
            merged = program;
        }
        (void)store.publish(host.sequence, merged);
        seen_.reset();  // the next idle frame takes the result
    }
    notify_host(program);
    cache_ = program;
}

void HostEditorApp::notify_host(const engine::Program& program) {
    // Every value the host shows that moved is the user's edit, whatever moved it: a scene
    // chosen, the blend, a scene's own values. Hosts take edits into their controls, automation
    // and saved values; a re-read request or output parameter changes reach none of these.
    bool told = false;
    for (const std::uint32_t id : kNotifyOrder) {
        if (program_normalized(program, id) != program_normalized(cache_, id)) {
            notify_param(id, program);
            told = true;
        }
    }
    // Only what the host does not see moved (the other scene): it reads every value again.
    if (!told && !engine::scenes_equal(program.scenes, cache_.scenes))
        link_.edits->push({HostEditKind::Restart, 0, 0.0});
}

void HostEditorApp::notify_param(std::uint32_t id, const engine::Program& program) {
    if (!gestures_[id]) {
        link_.edits->push({HostEditKind::Begin, id, 0.0});
        gestures_[id] = true;
    }
    link_.edits->push({HostEditKind::Perform, id, program_normalized(program, id)});
}

void HostEditorApp::end_gestures() {
    for (std::uint32_t id = 0; id < kHostParamCount; ++id) {
        if (gestures_[id]) {
            gestures_[id] = false;
            link_.edits->push({HostEditKind::End, id, 0.0});
        }
    }
}

bool HostEditorApp::needs_repaint() {
    if (repaint_->exchange(false, std::memory_order_acq_rel) || !app_)
        return true;
    if (!seen_ || *seen_ != link_.store->sequence())
        return true;
    // The audio thread measures every block while an editor is open. What it measured is taken
    // here, and a frame is drawn only while there is a signal to show (and once more when it
    // ends), so that a host running silence through the plug-in does not keep the editor
    // drawing.
    //
    // While a signal plays the audio thread has news after every block, which would draw a frame
    // at every pass the loop's pacing allows. The meters, the plot and the reels follow it at most
    // every kMeasuredFrameGap instead (the plot's history takes a row 24 times a second); a signal
    // that starts or ends is drawn at once, and what was taken meanwhile is drawn when the gap
    // has passed, new data or not.
    const auto now = std::chrono::steady_clock::now();
    engine::ScopeBuffers& rings = *link_.store->analysis_rings();
    if (!app_->analysis || !rings.has_unread()) {
        if (!measured_waiting_ || now - measured_frame_ < kMeasuredFrameGap)
            return false;
        measured_waiting_ = false;
        measured_frame_ = now;
        return true;
    }
    app_->analysis->set_assist_mode(true);
    (void)app_->analysis->drain(rings);
    const bool signal = meters_show_signal(*app_->analysis);
    if (signal && signal_shown_ && now - measured_frame_ < kMeasuredFrameGap) {
        measured_waiting_ = true;
        return false;
    }
    const bool was = std::exchange(signal_shown_, signal);
    measured_waiting_ = false;
    if (signal || was)
        measured_frame_ = now;
    return signal || was;
}

void HostEditorApp::open_link(std::string_view url) {
    // Only the web addresses the interface shows; never anything a shell or the opener could
    // read as an option.
    if (url.starts_with("https://"))
        (void)base::run_opener_worker(base::DesktopCommand{"xdg-open", {std::string(url)}});
}

void HostEditorApp::on_close() {
    end_gestures();
}

}  // namespace dizirev::plugin
