#include "plugin/editor/gallery_app.hpp"

#include <stdexcept>

namespace dizirev::plugin::editor {

GalleryApp::GalleryApp(std::shared_ptr<GalleryProbe> probe) : probe_(std::move(probe)) {
    for (auto& s : tk::gallery::scenes())
        if (s.name == "widgets")
            scene_ = std::move(s);
}

void GalleryApp::prepare_frame(tk::Context&) {
    ++frames_;
}

void GalleryApp::update(tk::Ui& ui) {
    if (probe_ && probe_->fail.exchange(false))
        throw std::runtime_error("the interface failed on purpose");
    if (scene_.draw)
        tk::gallery::draw_scene(ui, scene_, state_, tk::gallery::Palette::Dark);
    if (probe_) {
        probe_->frames.fetch_add(1);
        probe_->clicks.store(state_.clicks);
        std::lock_guard guard(probe_->lock);
        probe_->preset_name = state_.preset_name;
    }
}

bool GalleryApp::needs_repaint() {
    // Areas and frames size themselves from the previous frame's content: the scene settles over
    // its first frames, as the gallery lets it.
    if (frames_ < kSettleFrames)
        return true;
    return probe_ && (probe_->animate.load() || probe_->fail.load());
}

void GalleryApp::open_link(std::string_view) {}

void GalleryApp::on_close() {
    if (probe_)
        probe_->closes.fetch_add(1);
}

}  // namespace dizirev::plugin::editor
