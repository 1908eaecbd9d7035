// The whole state of one application window: the document, the engine's workers, the
// interface-side analysis, the status and notice texts, the remembered lists and the command
// queue. The standalone program builds one with host mode off; the plug-in's editor builds one in
// host mode, where the host supplies the audio: no I/O worker, no route, no welcome, no recent
// projects, never unsaved changes.
//
// Everything here runs on the thread that runs the window's frames. The workers reach the
// interface only through the repaint notifier, whose callback is removed first when the state
// goes, so that no worker can wake a window that no longer exists.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/state/commands.hpp"
#include "app/state/file_dialog.hpp"
#include "base/repaint.hpp"
#include "documents/presets/worker.hpp"
#include "documents/project_io.hpp"
#include "engine/api/audition_bank.hpp"
#include "engine/core/audition.hpp"
#include "engine/core/error.hpp"
#include "engine/core/render.hpp"
#include "engine/files_worker.hpp"
#include "engine/infra/audio/io_worker.hpp"
#include "engine/service/scope.hpp"
#include "engine/service/track.hpp"
#include "kit/tk/context.hpp"

namespace dizirev::app {

inline constexpr std::uint32_t kDefaultSampleRate = 48000;

// What an open request opens. A path picked in the project dialog or from the recent projects is
// a project whatever its name says.
struct OpenTarget {
    struct Quit {
        friend bool operator==(const Quit&, const Quit&) = default;
    };
    struct Path {
        std::filesystem::path path;
        bool as_project = false;
        friend bool operator==(const Path&, const Path&) = default;
    };
    struct Demo {
        friend bool operator==(const Demo&, const Demo&) = default;
    };
    std::variant<Quit, Path, Demo> value;
    friend bool operator==(const OpenTarget&, const OpenTarget&) = default;
};

// True when the extension is the project extension, compared without regard to ASCII case.
[[nodiscard]] bool is_project_path(const std::filesystem::path& path);
// Open project for a project path, else open audio.
[[nodiscard]] engine::FileJob classify_open_path(const std::filesystem::path& path);

// The persisted memory as the state uses it: each key read once at creation, written on change.
// A missing function reads as absent and writes nothing.
struct AppMemory {
    std::function<std::optional<std::vector<std::uint64_t>>()> load_preset_stars;
    std::function<std::optional<std::vector<std::string>>()> load_voice_stars;
    std::function<std::optional<engine::Route>()> load_route;
    std::function<std::optional<bool>()> load_welcome;
    std::function<std::optional<std::vector<std::string>>()> load_recent_projects;
    std::function<void(const std::vector<std::string>&)> store_recent_projects;
    std::function<void(const engine::Route&)> store_route;
};

// The application's keys in the window's persisted memory.
[[nodiscard]] AppMemory context_memory(tk::Context& ctx);

struct AppOptions {
    bool host_mode = false;
    std::optional<std::string> initial_path;
    AppMemory memory;
    // Where file dialogs run (the desktop's native dialogs, or a scripted service in tests), and
    // the window they belong to.
    std::shared_ptr<DialogService> dialogs;
    ParentWindow parent;
    // Asks the window for another frame; may be called from any thread and must not wait.
    std::function<void()> wake;
};

// The label of the open that is running, shown by the progress sheet.
enum class OpenLabel : std::uint8_t { OpenAudio, OpenProject };

enum class Question : std::uint8_t { None, UnsavedChanges, SaveChoice };

// The preset naming dialog: what it will ask the preset store, and the name typed so far.
struct PresetNaming {
    std::optional<std::uint8_t> kind;  // 0 save new, 1 rename, 2 overwrite, 3 delete; none: closed
    PresetIdentity identity{};
    std::string name;
};

// A preset-store request whose reply has not been handled yet.
struct PresetRequestSent {
    std::uint8_t kind = 0;
    PresetIdentity identity{};
};

// The 32 bytes that name one stored preset as the interface saw it: its identifier, then its
// revision.
[[nodiscard]] PresetIdentity preset_identity(const documents::PresetEntry& entry);

// The write jobs that must end before the window may close.
enum class WriteJob : std::uint8_t { None, SaveProject, ExportWav, SavePresetFile };

class AppState;

// The program's state for its window: the start-up language, the window's memory and the
// application catalogue, the files and I/O workers; `wake` asks the window for a frame.
[[nodiscard]] std::expected<std::unique_ptr<AppState>, std::string> create_app(
    tk::Context& ctx, std::optional<std::string> initial_path, std::function<void()> wake,
    std::shared_ptr<DialogService> dialogs, ParentWindow parent);

// The faces the interface draws with: the kit's fonts (the interface face with its emphasis,
// button and CJK fallbacks) and the studio's label typefaces. Done once per toolkit context,
// before its first frame.
void register_interface_faces(tk::Context& ctx);

class AppState {
  public:
    // Builds the state in the start-up order and submits the first files job; fails only when a
    // worker thread does not start.
    static std::expected<std::unique_ptr<AppState>, std::string> create(tk::Context& ctx,
                                                                        AppOptions options);
    // Only the defaults: no workers, nothing read beyond the favourites.
    static std::unique_ptr<AppState> with_defaults(bool host_mode, AppMemory memory = {});

    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // [SECTION] Frame steps

    // The frame's logic: everything that arrived since the last frame, in a fixed order.
    void process_frame(tk::Context& ctx);
    // After drawing: runs the commands the kept pass leaves (see `merge_command_queue`).
    void run_commands(tk::Context& ctx, std::vector<AppCommand> fresh);
    void dispatch(tk::Context& ctx, const AppCommand& command);

    void handle_files_message(engine::FilesMessage message);
    void handle_io_event(const engine::IoEvent& event);

    // [SECTION] Operations

    // The error's status and notice; `details` (the file and the reason) go behind the notice.
    void show_engine_error(engine::EngineError error, std::string details = {});
    void reset_analysis();
    void run_file_job(engine::FileJob job);
    void request_open(OpenTarget target);
    void open_now(OpenTarget target);
    void drop_deferred_open();
    [[nodiscard]] bool has_unsaved_changes() const;
    [[nodiscard]] std::optional<documents::ProjectSnapshot> project_snapshot() const;
    void remember_recent_project(std::optional<std::filesystem::path> path);
    void request_save(bool as);
    void save_project(bool as);
    void save_project_to(const std::filesystem::path& path, bool replace);
    void answer_save_choice(bool apply_first);

    // Where this window's file dialogs run (done by `create`).
    void use_file_dialogs(std::shared_ptr<DialogService> service, ParentWindow parent);
    void pick_file(FileDialogKind kind);
    // The names a save dialog's proposal is made from.
    [[nodiscard]] DialogNames dialog_names() const;
    [[nodiscard]] bool file_dialog_open() const { return dialogs_.kind.has_value(); }
    void on_file_picked(FileDialogKind kind, const std::filesystem::path& path,
                        bool overwrite_confirmed = false);

    void play_pause();
    void stop();
    void seek(float position);
    void set_selection(std::optional<engine::Passage> selection);
    void try_demo();
    [[nodiscard]] engine::RenderSettings render_settings() const;
    void toggle_live_input();
    void refresh_devices();
    void set_route(engine::Route route);
    void poll_audio_io();

    void edit_audition(const engine::AuditionRequest& request);
    [[nodiscard]] engine::AuditionView current_view() const;
    void start_mix_assist();
    void commit_mix_assist();
    void close_mix_assist();
    void match_reference();
    void reset_meters();

    void refresh_library();
    std::expected<void, engine::EngineError> request_presets(documents::PresetRequest request);
    void show_preset_error(engine::EngineError error, std::string details = {});
    void open_preset_naming(std::uint8_t kind, const PresetIdentity& identity);
    void submit_preset_naming(std::uint8_t kind, const PresetIdentity& identity);
    void apply_user_preset(const PresetIdentity& identity);
    // The presets worker's reply, if one has arrived (the logic step's first step).
    void poll_presets();
    void handle_preset_reply(documents::PresetReply reply);

    // The status text as set, and the source's length in seconds (0 without a source).
    [[nodiscard]] double source_seconds() const;
    [[nodiscard]] ActionFacts action_facts() const;
    [[nodiscard]] bool job_running() const;
    // A files job runs and reports its progress (every kind but the preset files).
    [[nodiscard]] bool job_reports_progress() const;
    [[nodiscard]] float job_progress() const;

    // [SECTION] The state (views read it; only commands and the logic step change it)

    // 1. Mode
    bool host_mode = false;

    // 2. Workers
    std::optional<engine::FilesWorker> files;
    std::optional<engine::AudioIo> audio_io;
    std::optional<engine::AuditionBank> mix_assist;
    std::optional<documents::PresetWorker> presets;

    // 3. Files-job bookkeeping
    bool running_open = false;  // the running job replaces what is open
    WriteJob running_write = WriteJob::None;
    bool running_reports_progress = false;
    std::optional<OpenLabel> open_label;
    std::optional<engine::FileJob> pending_job;

    // 4. The document
    engine::Audition audition;
    std::optional<std::filesystem::path> project_path;
    std::optional<documents::ProjectSnapshot> clean_snapshot;
    std::optional<OpenTarget> deferred_open;
    Question question = Question::None;
    bool question_is_quit = false;
    std::optional<bool> save_choice_as;
    std::optional<dsp::Patch> save_choice_params;
    bool closing = false;

    // 5. Source and reference
    std::string source_name;  // the file name; empty for the demo
    // The folder the source audio was read from; none for the demo and for a project's audio.
    std::optional<std::filesystem::path> source_folder;
    engine::SharedTrack source;
    std::shared_ptr<const engine::TrackAnalysis> source_analysis;
    std::shared_ptr<const engine::LevelMatch> level_measurement;
    std::optional<documents::NamedTrack> reference;
    std::string reference_name;
    std::shared_ptr<const engine::TrackAnalysis> reference_analysis;
    // The source's own rate: lengths, seek targets, passages and saving count in it.
    std::uint32_t source_rate = kDefaultSampleRate;
    // The output device's rate while a stream runs (the host's in host mode), the source's
    // before its first stream: the status bar's rate and latency texts use it.
    std::uint32_t device_rate = kDefaultSampleRate;

    // 6. Playback
    bool playing = false;
    bool play_when_ready = false;
    bool repeat = false;
    std::optional<engine::Passage> selection;
    float position = 0.0f;
    bool live_input = false;
    std::uint8_t match_level = 0;
    std::uint8_t listen_mode = 0;

    // 7. Analysis
    std::unique_ptr<engine::AnalysisState> analysis;
    std::shared_ptr<engine::ScopeBuffers> rings;

    // 8. Texts, in English (fixed texts of the program); translated where they are drawn
    std::string status;
    std::optional<std::string> notice;
    // What went wrong behind the notice, in the words of the layer that failed (untranslated).
    std::optional<std::string> notice_details;

    // 9. Lists
    std::vector<std::string> recent_projects;  // native path bytes, newest first
    std::vector<std::uint64_t> preset_stars;
    std::vector<std::string> voice_stars;
    documents::PresetLibrary library;
    std::optional<std::array<std::uint8_t, 16>> selected_user_preset;
    std::optional<PresetRequestSent> preset_request_sent;
    PresetNaming naming;

    // 10. Interface requests and device data
    bool welcome_visible = false;
    bool mix_assist_requested = false;
    bool export_requested = false;
    bool settings_requested = false;
    std::vector<std::string> input_devices;
    std::vector<std::string> output_devices;
    bool devices_known = false;
    bool devices_refreshing = false;
    std::uint64_t input_dropouts = 0;
    std::optional<bool> window_focused;

    // 11. Route
    engine::Route route;

    // 12. Commands
    std::vector<AppCommand> command_queue;

    std::shared_ptr<base::RepaintNotifier> notifier;

  private:
    explicit AppState(bool host_mode_flag);

    // Both keep the English text: they are translated where they are drawn, so that a change of
    // language reaches a text that was set before it.
    void set_status(std::string_view text) { status = std::string(text); }
    void set_notice(std::string_view text) {
        notice = std::string(text);
        notice_details.reset();
    }
    // What lies behind the notice just set, when there is one and something to say.
    void set_notice_details(std::string details) {
        if (notice && !details.empty())
            notice_details = std::move(details);
    }
    [[nodiscard]] std::string_view idle_status() const;
    void fresh_analysis();
    void take_deferred_after_write();
    void submit_job(engine::FileJob job);
    void wake() const;

    AppMemory memory_;
    FileDialogLauncher dialogs_;
    std::function<void()> wake_;
    tk::Context* ctx_ = nullptr;  // the window's context, for its viewport commands
    // The file given at start is still being opened: when that fails, the demo is loaded.
    bool opening_initial_path_ = false;
};

}  // namespace dizirev::app
