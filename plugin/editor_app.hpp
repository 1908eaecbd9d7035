// The application behind the plug-in's editor: the program's own interface (its state in host
// mode, its main window and dialog layer) run by the editor thread, and kept in step with the
// instance's shared program state.
//
// Host side to interface: automation written back by the audio thread, setParamNormalized and
// setState move the store; when no control is being dragged the editor takes the store's program.
// A host's automation is adopted without touching the user's undo history (an automated track
// would otherwise empty it on every frame); a program the host loads with setState replaces the
// history, as loading a document does.
//
// Interface to host side: each kept frame publishes the audition's program to the store and tells
// the host what moved, as begin / perform / end edits through the edit queue (one begin and one
// end around a whole drag). When the host changed the store meanwhile, the user's change is laid
// onto the host's program so that neither is lost.
//
// Everything here runs on the editor thread; only the store, the edit queue, the analysis rings
// and the repaint flag are shared with other threads.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "app/state/app_state.hpp"
#include "app/state/file_dialog.hpp"
#include "app/views/main_window.hpp"
#include "engine/core/audition.hpp"
#include "plugin/edit_queue.hpp"
#include "plugin/editor/editor_app.hpp"
#include "plugin/host_params.hpp"
#include "plugin/param_store.hpp"

namespace dizirev::plugin {

// What an editor shares with its instance.
struct HostLink {
    std::shared_ptr<ParamStore> store;
    std::shared_ptr<EditQueue> edits;
};

// While a signal plays, frames for the meters, the plot and the reels come at most this far apart.
inline constexpr std::chrono::milliseconds kMeasuredFrameGap{40};

class HostEditorApp final : public editor::EditorApp {
  public:
    // Nothing while another editor of the instance holds the store's editor slot. File dialogs
    // run on `dialogs`; none: the desktop's own (tests script their own).
    static std::unique_ptr<HostEditorApp> create(HostLink link,
                                                 std::shared_ptr<app::DialogService> dialogs = {});
    ~HostEditorApp() override;
    HostEditorApp(const HostEditorApp&) = delete;
    HostEditorApp& operator=(const HostEditorApp&) = delete;

    void prepare_frame(tk::Context& ctx) override;
    void update(tk::Ui& ui) override;
    [[nodiscard]] bool needs_repaint() override;
    void open_link(std::string_view url) override;
    void on_close() override;

    // The application once the first frame has built it (tests drive it as its views would).
    [[nodiscard]] app::AppState* application() { return app_.get(); }
    // What the window keeps between passes: its open sheets and panes.
    [[nodiscard]] const app::MainWindowView& view() const { return view_; }

  private:
    HostEditorApp(HostLink link, std::unique_ptr<EditorSlot> slot,
                  std::shared_ptr<app::DialogService> dialogs);
    void build(tk::Context& ctx);
    void apply_host_language(tk::Context& ctx);
    void pull();
    void push(const engine::Program& program);
    void notify_host(const engine::Program& program);
    void notify_param(std::uint32_t id, const engine::Program& program);
    void end_gestures();

    HostLink link_;
    std::unique_ptr<EditorSlot> slot_;
    std::shared_ptr<app::DialogService> dialogs_;
    std::unique_ptr<app::AppState> app_;
    app::MainWindowView view_;
    engine::Program cache_ = engine::Program::defaults();
    std::optional<std::uint64_t> seen_;  // none: the next idle frame pulls
    std::uint64_t seen_loads_ = 0;
    bool signal_shown_ = false;  // the last frame drawn for the meters showed a signal
    // When the last frame for what the audio thread measured was asked for, and whether a newer
    // measurement has been taken and waits for the gap to pass.
    std::chrono::steady_clock::time_point measured_frame_{};
    bool measured_waiting_ = false;
    std::array<bool, kHostParamCount> gestures_{};
    std::shared_ptr<std::atomic<bool>> repaint_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace dizirev::plugin
