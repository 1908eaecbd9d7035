/*
 * Turns toolkit shapes into primitives of one ImGui draw list, in the order they are added. Each
 * shape first settles the clip rectangle, then is drawn by a branch for its type, with meshes
 * written vertex by vertex. Reserved slots let shapes added later land beneath those already
 * drawn: they form a stack that is filled from the innermost outwards. Finishing merges the slots
 * still open and takes back the clip, leaving the draw list's stacks as they were found.
 */
#include "kit/tk/imgui_sink.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "kit/tk/draw_data.hpp"

namespace dizirev::tk {

// Safe to repeat: a second call, such as the destructor's, finds no open slot and no pushed clip.
void ImGuiSink::finish() {
    // A slot left unfilled merges empty, so the draw list is whole when the window ends.
    while (!splitters_.empty()) {
        // Innermost first, since each later split was made inside a channel of the one before it.
        splitters_.back()->Merge(list_);
        splitters_.pop_back();
    }
    pop_clip();
}

void ImGuiSink::pop_clip() {
    if (clip_pushed_) {
        list_->PopClipRect();
        clip_pushed_ = false;
    }
}

// Replaces this sink's clip instead of nesting it, so at most one entry of the list's clip stack
// is ours. The false argument makes the rectangle apply as given, without intersecting it with the
// clip around it.
void ImGuiSink::set_clip(const Rect& clip) {
    if (clip_pushed_ && clip == clip_)
        return;
    pop_clip();
    list_->PushClipRect(to_imgui(clip.min), to_imgui(clip.max), false);
    clip_ = clip;
    clip_pushed_ = true;
}

// The number returned is the slot's depth in the stack, so it is used again once that slot has
// been merged.
std::size_t ImGuiSink::reserve_slot() {
    auto splitter = std::make_unique<ImDrawListSplitter>();
    splitter->Split(list_, 2);
    splitter->SetCurrentChannel(list_, 1);
    splitters_.push_back(std::move(splitter));
    return splitters_.size() - 1;
}

void ImGuiSink::begin_slot(std::size_t slot) {
    // Only the innermost slot can be filled. With slots 0 and 1 open, slot 0 is passed over here
    // until slot 1 has been merged.
    if (slot + 1 == splitters_.size())
        splitters_.back()->SetCurrentChannel(list_, 0);
}

void ImGuiSink::end_slot(std::size_t slot) {
    if (slot + 1 != splitters_.size())
        return;
    // Merging puts channel 0 before channel 1, which is what places the slot's shapes underneath.
    splitters_.back()->Merge(list_);
    splitters_.pop_back();
}

void ImGuiSink::add(Shape shape, const Rect& clip) {
    if (!clip.is_positive())
        return;
    set_clip(clip);
    std::visit(
        [&](auto& s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, shape::Path>) {
                std::vector<ImVec2> pts(s.points.size());
                std::transform(s.points.begin(), s.points.end(), pts.begin(),
                               [](Vec2 p) { return to_imgui(p); });
                list_->AddPolyline(
                    pts.data(), static_cast<int>(pts.size()), to_imgui(s.stroke.color),
                    s.closed ? ImDrawFlags_Closed : ImDrawFlags_None, s.stroke.width);
            } else if constexpr (std::is_same_v<T, shape::ConvexFill>) {
                std::vector<ImVec2> pts(s.points.size());
                std::transform(s.points.begin(), s.points.end(), pts.begin(),
                               [](Vec2 p) { return to_imgui(p); });
                list_->AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()),
                                           to_imgui(s.fill));
            } else if constexpr (std::is_same_v<T, shape::Mesh>) {
                add_mesh(s);
            } else if constexpr (std::is_same_v<T, shape::Image>) {
                list_->AddImage(texture_to_imgui(s.texture), to_imgui(s.rect.min),
                                to_imgui(s.rect.max), to_imgui(s.uv.min), to_imgui(s.uv.max),
                                to_imgui(s.tint));
            } else if constexpr (std::is_same_v<T, shape::Text>) {
                ImFont* font = fonts_->font_for(s.font);
                // Comes before the font check, so text is noted even when its font is not ready
                // and nothing is drawn.
                fonts_->note_text(s.text, font);
                if (font == nullptr || !font->IsLoaded())
                    return;
                // Declared outside the call because the shown text may point into it until AddText
                // has read it.
                std::string buffer;
                const std::string_view shown = fonts_->shown_text(s.text, buffer);
                list_->AddText(font, s.font.size_pt, to_imgui(s.pos), to_imgui(s.color),
                               shown.data(), shown.data() + shown.size(), s.wrap_width);
            }
        },
        shape);
}

void ImGuiSink::add_mesh(const shape::Mesh& mesh) {
    if (mesh.indices.empty())
        return;
    // Straight colours, with the hue of a transparent vertex taken from a visible neighbour in one
    // of its triangles.
    std::vector<ImU32> cols(mesh.vertices.size());
    // A transparent vertex with several visible neighbours keeps the last one visited; one with
    // none keeps the default colour.
    std::vector<StraightColor> hint(mesh.vertices.size());
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        for (int k = 0; k < 3; ++k) {
            const auto& v = mesh.vertices[mesh.indices[t + static_cast<std::size_t>(k)]];
            if (v.color.a == 0)
                continue;
            for (int j = 0; j < 3; ++j) {
                const std::uint32_t o = mesh.indices[t + static_cast<std::size_t>(j)];
                if (mesh.vertices[o].color.a == 0)
                    hint[o] = v.color.to_straight();
            }
        }
    }
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i)
        cols[i] = to_imgui(mesh.vertices[i].color.to_straight(hint[i]));

    const bool textured = mesh.texture.has_value();
    if (textured)
        list_->PushTextureID(texture_to_imgui(*mesh.texture));
    // Untextured vertices all sample the atlas's white pixel, so their own colour comes through
    // unchanged.
    const ImVec2 white = list_->_Data->TexUvWhitePixel;
    // Chunks of whole triangles with at most 65,535 distinct vertices each: ImGui's 16-bit
    // indices name no more, and each chunk's reservation lets ImGui move VtxOffset on.
    constexpr std::size_t kMaxChunkVertices = 65535 - 3;
    // Renumbers mesh vertices within a chunk by first use. Triangles (70000, 70001, 5) and (5,
    // 70001, 9) give indices 0, 1, 2, 2, 1, 3, and the order list holds 70000, 70001, 5, 9.
    std::unordered_map<std::uint32_t, ImDrawIdx> local;
    std::vector<std::uint32_t> order;
    std::vector<ImDrawIdx> idx;
    const auto flush = [&] {
        if (idx.empty())
            return;
        list_->PrimReserve(static_cast<int>(idx.size()), static_cast<int>(order.size()));
        // Read after the reservation, which may restart the count at 0 with a new offset, and
        // before the writes, which advance it.
        const auto base = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx);
        for (const std::uint32_t v : order) {
            const auto& pv = mesh.vertices[v];
            list_->PrimWriteVtx(to_imgui(pv.pos), textured ? to_imgui(pv.uv) : white, cols[v]);
        }
        for (const ImDrawIdx i : idx)
            list_->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
        local.clear();
        order.clear();
        idx.clear();
    };
    // A mesh this small keeps its own numbering, shifted by the base, and needs no map.
    if (mesh.vertices.size() <= kMaxChunkVertices) {
        list_->PrimReserve(static_cast<int>(mesh.indices.size()),
                           static_cast<int>(mesh.vertices.size()));
        const auto base = static_cast<ImDrawIdx>(list_->_VtxCurrentIdx);
        for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
            const auto& pv = mesh.vertices[v];
            list_->PrimWriteVtx(to_imgui(pv.pos), textured ? to_imgui(pv.uv) : white, cols[v]);
        }
        for (const std::uint32_t i : mesh.indices)
            list_->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
    } else {
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
            // Tested before a triangle begins, as it may bring three new vertices: at 65,530 the
            // chunk is flushed, at 65,529 the triangle still fits. A triangle is thus never
            // divided between chunks.
            if (order.size() + 3 > kMaxChunkVertices)
                flush();
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t v = mesh.indices[t + static_cast<std::size_t>(k)];
                auto [it, fresh] = local.try_emplace(v, static_cast<ImDrawIdx>(order.size()));
                if (fresh)
                    order.push_back(v);
                idx.push_back(it->second);
            }
        }
        // Writes the last, partly filled chunk.
        flush();
    }
    if (textured)
        list_->PopTextureID();
}

}  // namespace dizirev::tk
