// The application the editor shows until the plug-in's own interface takes its place: the kit
// gallery's widgets scene (buttons, check boxes, text fields), so that every part of the editor's
// path, from the host's window to the toolkit and back, is exercised by a real interface.
//
// `GalleryProbe` lets tests and benchmarks watch it from the host's thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "kit/gallery/scenes.hpp"
#include "plugin/editor/editor_app.hpp"

namespace dizirev::plugin::editor {

struct GalleryProbe {
    std::atomic<int> frames{0};        // interface passes run
    std::atomic<int> closes{0};        // on_close calls
    std::atomic<int> clicks{0};        // the scene's "Apply" button
    std::atomic<bool> fail{false};     // the next pass fails (a fault on the editor thread)
    std::atomic<bool> animate{false};  // ask for a frame every pass
    mutable std::mutex lock;
    std::string preset_name;  // the scene's first text field

    [[nodiscard]] std::string name() const {
        std::lock_guard guard(lock);
        return preset_name;
    }
};

class GalleryApp final : public EditorApp {
  public:
    explicit GalleryApp(std::shared_ptr<GalleryProbe> probe = nullptr);

    void prepare_frame(tk::Context& ctx) override;
    void update(tk::Ui& ui) override;
    [[nodiscard]] bool needs_repaint() override;
    void open_link(std::string_view url) override;
    void on_close() override;

  private:
    std::shared_ptr<GalleryProbe> probe_;
    tk::gallery::Scene scene_;
    tk::gallery::SceneState state_;
    static constexpr int kSettleFrames = 4;
    int frames_ = 0;
};

}  // namespace dizirev::plugin::editor
