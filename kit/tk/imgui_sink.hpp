// [Internal to kit/tk] The paint sink that writes shapes into an ImGui draw list: straight-alpha
// colours as ImGui expects (meshes keep the hue of their transparent vertices from a neighbour, so
// a fade to transparent does not darken), meshes above 65,535 vertices split into 16-bit chunks
// (ImGui moves `VtxOffset` on), clip rectangles pushed only when they change.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <vector>

#include "kit/tk/painter.hpp"
#include "kit/tk/text.hpp"

namespace dizirev::tk {

class ImGuiSink final : public PaintSink {
  public:
    ImGuiSink(ImDrawList* list, FontRegistry& fonts) : list_(list), fonts_(&fonts) {}
    ~ImGuiSink() override { finish(); }
    ImGuiSink(const ImGuiSink&) = delete;
    ImGuiSink& operator=(const ImGuiSink&) = delete;

    void add(Shape shape, const Rect& clip) override;
    // A slot is a channel split of the draw list: what follows the reservation goes to channel 1,
    // the slot's shapes to channel 0, and the channels merge when the slot is filled.
    std::size_t reserve_slot() override;
    void begin_slot(std::size_t slot) override;
    void end_slot(std::size_t slot) override;
    // Pops the clip this sink pushed; called before the window ends.
    void finish();

  private:
    void set_clip(const Rect& clip);
    void pop_clip();
    void add_mesh(const shape::Mesh& mesh);

    ImDrawList* list_;
    FontRegistry* fonts_;
    std::vector<std::unique_ptr<ImDrawListSplitter>> splitters_;  // open slots, innermost last
    bool clip_pushed_ = false;
    Rect clip_{};
};

inline ImU32 to_imgui(StraightColor c) {
    return IM_COL32(c.r, c.g, c.b, c.a);
}
inline ImU32 to_imgui(Color32 c) {
    return to_imgui(c.to_straight());
}
inline ImVec2 to_imgui(Vec2 v) {
    return {v.x, v.y};
}

}  // namespace dizirev::tk
