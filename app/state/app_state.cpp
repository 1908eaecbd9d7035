/*
 * Builds the application state, tears it down and answers the questions other parts ask about it.
 * create_app() wraps the toolkit context in storage callbacks and calls AppState::create(), which
 * fills in defaults, starts the workers and queues the first file job. The workers share one
 * notifier, which is given the wake callback before they start and is cleared first at shutdown.
 * Analysis and ring buffers are replaced as a pair whenever measuring starts over. Errors from the
 * engine pass through one method that first drops half-finished requests and then picks the
 * message.
 */
#include "app/state/app_state.hpp"

#include <algorithm>
#include <utility>

#include "app/state/catalog.hpp"
#include "app/state/memory.hpp"
#include "dsp/presets.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/i18n/language_memory.hpp"
#include "studio/components/instrument/typefaces.hpp"

namespace dizirev::app {

bool is_project_path(const std::filesystem::path& path) {
    return has_project_extension(path.native());
}

// The extension alone decides: whatever is not a project is treated as audio, and its content is
// not checked here.
engine::FileJob classify_open_path(const std::filesystem::path& path) {
    if (is_project_path(path))
        return engine::file_job::OpenProject{path};
    return engine::file_job::OpenAudio{path};
}

AppMemory context_memory(tk::Context& ctx) {
    // The callbacks keep this plain pointer, so the context must outlive the AppMemory and the
    // state that takes it over.
    tk::Context* c = &ctx;
    AppMemory m;
    m.load_preset_stars = [c]() -> std::optional<std::vector<std::uint64_t>> {
        // Nothing stored gives an empty optional, which callers can tell apart from a stored empty
        // list.
        if (auto stars = load_preset_stars(*c))
            return stars->indices;
        return std::nullopt;
    };
    m.load_voice_stars = [c]() -> std::optional<std::vector<std::string>> {
        if (auto stars = load_voice_stars(*c))
            return stars->ids;
        return std::nullopt;
    };
    m.load_route = [c] { return load_route(*c); };
    m.load_welcome = [c] { return load_welcome(*c); };
    m.load_recent_projects = [c]() -> std::optional<std::vector<std::string>> {
        if (auto recent = load_recent_projects(*c))
            return recent->paths;
        return std::nullopt;
    };
    m.store_recent_projects = [c](const std::vector<std::string>& paths) {
        store_recent_projects(*c, RecentProjects{paths});
    };
    m.store_route = [c](const engine::Route& route) { store_route(*c, route); };
    return m;
}

std::expected<std::unique_ptr<AppState>, std::string> create_app(
    tk::Context& ctx, std::optional<std::string> initial_path, std::function<void()> wake,
    std::shared_ptr<DialogService> dialogs, ParentWindow parent) {
    kit::init_language(ctx);
    AppOptions options;
    options.initial_path = std::move(initial_path);
    options.memory = context_memory(ctx);
    options.dialogs = std::move(dialogs);
    options.parent = std::move(parent);
    options.wake = std::move(wake);
    return AppState::create(ctx, std::move(options));
}

// The notifier exists from construction on, because each worker started later is handed it.
AppState::AppState(bool host_mode_flag)
    : host_mode(host_mode_flag), notifier(base::RepaintNotifier::create()) {}

void register_interface_faces(tk::Context& ctx) {
    kit::register_fonts(ctx);
    studio::register_typefaces(ctx);
}

// This part needs no context and starts no worker. The callbacks in memory may be unset, so each
// is tested before it is called.
std::unique_ptr<AppState> AppState::with_defaults(bool host_mode, AppMemory memory) {
    std::unique_ptr<AppState> state(new AppState(host_mode));
    state->memory_ = std::move(memory);
    if (state->memory_.load_preset_stars) {
        if (auto stars = state->memory_.load_preset_stars())
            state->preset_stars = starred_factory_presets(PresetStars{std::move(*stars)});
    }
    if (host_mode) {
        (void)state->audition.replace_program(engine::Program::defaults());
    }
    if (state->memory_.load_voice_stars) {
        if (auto stars = state->memory_.load_voice_stars())
            state->voice_stars = std::move(*stars);
    }
    state->fresh_analysis();
    state->route = engine::Route{};
    state->status = std::string(state->idle_status());
    return state;
}

std::expected<std::unique_ptr<AppState>, std::string> AppState::create(tk::Context& ctx,
                                                                       AppOptions options) {
    register_interface_faces(ctx);
    std::unique_ptr<AppState> state = with_defaults(options.host_mode, std::move(options.memory));
    state->ctx_ = &ctx;
    state->use_file_dialogs(std::move(options.dialogs), std::move(options.parent));
    if (options.initial_path) {
        // A file to open: the starter program would only be replaced a moment later.
        (void)state->audition.replace_program(engine::Program::defaults());
    }
    state->wake_ = std::move(options.wake);
    if (state->wake_) {
        // The callback is installed before the first worker starts, so that an early notification
        // already wakes the window.
        state->notifier->install(state->wake_);
    }
    auto files = engine::FilesWorker::spawn(state->notifier);
    // On failure the half-built state is destroyed on return, so the destructor must cope with
    // workers that were never started.
    if (!files)
        return std::unexpected(files.error().message());
    state->files.emplace(std::move(*files));
    // Host mode ends here with only the files worker: no audio device, stored route or welcome
    // screen, and no first file job.
    if (state->host_mode)
        return state;

    std::optional<engine::Route> stored;
    if (state->memory_.load_route)
        stored = state->memory_.load_route();
    // startup_route() also gets the empty case, when no route was stored or there is no callback
    // to load one.
    state->route = startup_route(stored);

    auto io = engine::AudioIo::spawn(state->notifier);
    if (!io)
        return std::unexpected(io.error().message());
    state->audio_io.emplace(std::move(*io));

    // With a file to open, the welcome setting is not even read and the screen keeps its default.
    if (!options.initial_path) {
        std::optional<bool> welcomed;
        if (state->memory_.load_welcome)
            welcomed = state->memory_.load_welcome();
        state->welcome_visible = welcome_shown(welcomed);
    }
    if (state->memory_.load_recent_projects) {
        if (auto recent = state->memory_.load_recent_projects())
            state->recent_projects = startup_recent_projects(RecentProjects{std::move(*recent)});
    }
    if (options.initial_path) {
        // The flag is set before the job starts, so it already holds when the job's result is
        // handled.
        state->opening_initial_path_ = true;
        state->run_file_job(classify_open_path(std::filesystem::path(*options.initial_path)));
    } else {
        // Without a path the demo is loaded, so there is something to play after the start.
        state->run_file_job(engine::file_job::Demo{});
    }
    return state;
}

AppState::~AppState() {
    // No worker may reach the window from here on.
    notifier->clear();
    // The assist can hold a link to a comparison worker, so it goes before the other workers are
    // shut down.
    mix_assist.reset();
    naming = PresetNaming{};
    analysis.reset();
    rings.reset();
    library = documents::PresetLibrary{};
    presets.reset();  // disconnects and joins
    files.reset();    // raises the running job's cancel flag, then joins
    pending_job.reset();
    dialogs_ = FileDialogLauncher{};
    audio_io.reset();  // stops the stream, then joins
}

std::string_view AppState::idle_status() const {
    return host_mode ? "Host input" : "Ready";
}

void AppState::wake() const {
    notifier->notify();
}

// Both are replaced together, so a new analysis does not read samples left over from the old
// signal. A running stream keeps the buffers it was given, so callers stop it first or start it
// afterwards.
void AppState::fresh_analysis() {
    analysis = std::make_unique<engine::AnalysisState>();
    rings = engine::ScopeBuffers::create();
}

void AppState::show_engine_error(engine::EngineError error, std::string details) {
    using E = engine::EngineError;
    // This cleanup runs for every error, before the message is chosen, so that no waiting open or
    // assist request carries on after a failure.
    mix_assist_requested = false;
    // Only a project save is marked as ended here; other kinds of write keep their mark.
    if (running_write == WriteJob::SaveProject)
        running_write = WriteJob::None;
    open_label.reset();
    deferred_open.reset();
    // Only the two questions about saving are closed; any other open question stays.
    if (question == Question::UnsavedChanges || question == Question::SaveChoice)
        question = Question::None;
    switch (error) {
        // Cancelling was the user's choice, so the idle text returns without a notice.
        case E::Cancelled:
            set_status(idle_status());
            return;
        case E::ProjectDamaged:
            set_status("Invalid project");
            set_notice("Invalid project");
            set_notice_details(std::move(details));
            return;
        case E::UnsupportedSampleRate:
        case E::DeviceStartFailed:
        case E::NoInputDevice:
            // The details are dropped for device errors; only damaged projects and the default
            // case pass them on.
            set_status("Device unavailable");
            set_notice("Device unavailable");
            return;
        case E::WorkerBusy:
            set_status("Finish the current task first");
            set_notice("Finish the current task first");
            return;
        default:
            set_status("File error");
            set_notice("File error");
            set_notice_details(std::move(details));
            return;
    }
}

// Position, selection and source survive. The playing and live flags do not, so a caller that
// needs them reads them first, as set_route() does.
void AppState::reset_analysis() {
    input_dropouts = 0;
    live_input = false;
    play_when_ready = false;
    mix_assist_requested = false;
    playing = false;
    fresh_analysis();
    set_status(idle_status());
}

double AppState::source_seconds() const {
    // The rate is checked because it is the divisor below. For example, 96000 frames at a rate of
    // 48000 give 2.0 seconds.
    if (!source || source_rate == 0)
        return 0.0;
    return static_cast<double>(source->frames()) / static_cast<double>(source_rate);
}

// An absent files worker counts as idle, so callers need no check of their own.
bool AppState::job_running() const {
    return files && files->pending();
}

bool AppState::job_reports_progress() const {
    // The flag alone is not enough, since it may still be set from an earlier job.
    return job_running() && running_reports_progress;
}

float AppState::job_progress() const {
    return files ? files->progress() : 0.0f;
}

ActionFacts AppState::action_facts() const {
    ActionFacts f;
    // The view comes from the open assist if there is one, so undo, redo and bypass describe what
    // the user is editing at that moment.
    const engine::AuditionView view = current_view();
    f.host_mode = host_mode;
    f.live_input = live_input;
    f.source_seconds = source_seconds();
    f.job_running = job_running();
    f.preset_request_outstanding = preset_request_sent.has_value();
    f.can_undo = view.can_undo;
    f.can_redo = view.can_redo;
    // Without an analysis the passage fields keep their defaults, and has_source_analysis tells
    // the reader whether they mean anything.
    if (source_analysis) {
        f.has_source_analysis = true;
        f.softer_passage = source_analysis->quiet_passage;
        f.louder_passage = source_analysis->loud_passage;
    }
    f.selection_active = selection.has_value();
    f.mix_assist_open = mix_assist.has_value();
    f.bypass_on = view.params.switch_on(dsp::param_id::kBypass);
    f.match_level = match_level;
    f.listen_mode = listen_mode;
    return f;
}

}  // namespace dizirev::app
