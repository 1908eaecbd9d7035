/*
 * Walks ImGui's draw lists in order and appends copies of their content to the caller's vector, so
 * the output keeps no pointer into ImGui's buffers. For each drawing command `append_draw_data`
 * finds the span of vertices it uses, picks or creates a mesh, then copies the span and rewrites
 * the indices against it. Texture ids pass through ImGui as pointers: `texture_from_imgui` undoes
 * the packing of `texture_to_imgui`, so the two must change together.
 */
#include "kit/tk/draw_data.hpp"

#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "kit/tk/color.hpp"

namespace dizirev::tk {

void* texture_to_imgui(renderer::TextureId id) {
    // The low bit holds the kind and the rest the number; adding 1 keeps number 0 with kind 0 from
    // becoming null. Number 3 with kind 1 gives (6 | 1) + 1 = 8, which decodes as 7: kind 1,
    // number 3.
    const std::uint64_t raw = ((id.number << 1) | static_cast<std::uint64_t>(id.kind)) + 1;
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(raw));
}

renderer::TextureId texture_from_imgui(void* id) {
    const auto raw = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(id));
    if (raw == 0)
        return {};
    const std::uint64_t v = raw - 1;
    return {static_cast<renderer::TextureKind>(v & 1u), v >> 1};
}

namespace {

Color32 premultiplied(ImU32 col) {
    // IM_COL32 keeps red in the low byte: bytes R, G, B, A in memory.
    const auto r = static_cast<std::uint8_t>(col >> IM_COL32_R_SHIFT);
    const auto g = static_cast<std::uint8_t>(col >> IM_COL32_G_SHIFT);
    const auto b = static_cast<std::uint8_t>(col >> IM_COL32_B_SHIFT);
    const auto a = static_cast<std::uint8_t>(col >> IM_COL32_A_SHIFT);
    return Color32::from_rgba_unmultiplied(r, g, b, a);
}

bool same_clip(const renderer::ClipRect& a, const renderer::ClipRect& b) {
    return a.min_x == b.min_x && a.min_y == b.min_y && a.max_x == b.max_x && a.max_y == b.max_y;
}

}  // namespace

void append_draw_data(const ImDrawData& dd, std::vector<renderer::ClippedPrimitive>& out) {
    const ImVec2 origin = dd.DisplayPos;
    for (int l = 0; l < dd.CmdListsCount; ++l) {
        const ImDrawList& list = *dd.CmdLists[l];
        const ImDrawVert* vtx = list.VtxBuffer.Data;
        const ImDrawIdx* idx = list.IdxBuffer.Data;
        bool can_join = false;  // the last primitive came from this list
        unsigned int last_vtx_offset = 0;
        for (int c = 0; c < list.CmdBuffer.Size; ++c) {
            const ImDrawCmd& cmd = list.CmdBuffer.Data[c];
            const renderer::ClipRect clip{cmd.ClipRect.x - origin.x, cmd.ClipRect.y - origin.y,
                                          cmd.ClipRect.z - origin.x, cmd.ClipRect.w - origin.y};
            if (cmd.UserCallback != nullptr) {
                out.push_back({clip, renderer::PaintCallback{}});
                can_join = false;
                continue;
            }
            // Skipping leaves `can_join` as it was, so the commands on either side may still join.
            if (cmd.ElemCount == 0)
                continue;
            const renderer::TextureId texture = texture_from_imgui(cmd.TextureId);
            // The command's vertex range: its indices plus VtxOffset, min to max.
            std::uint32_t lo = UINT32_MAX;
            std::uint32_t hi = 0;
            for (unsigned int i = 0; i < cmd.ElemCount; ++i) {
                const std::uint32_t v = cmd.VtxOffset + idx[cmd.IdxOffset + i];
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            renderer::Mesh* mesh = nullptr;
            // Only a changed offset permits joining; commands sharing an offset stay separate
            // primitives even with equal clip and texture.
            if (can_join && cmd.VtxOffset != last_vtx_offset && !out.empty()) {
                auto& prev = out.back();
                auto* pm = std::get_if<renderer::Mesh>(&prev.content);
                if (pm != nullptr && pm->texture == texture && same_clip(prev.clip, clip))
                    mesh = pm;
            }
            if (mesh == nullptr) {
                out.push_back({clip, renderer::Mesh{texture, {}, {}}});
                mesh = &std::get<renderer::Mesh>(out.back().content);
            }
            // Taken before the copy, so joined indices land after the vertices already there. With
            // 100 present, offset 70000 and indices 5, 6, 9, `lo` is 70005: five vertices are
            // copied, the unused two included, and index 5 becomes 100 + 70000 + 5 - 70005 = 100.
            const auto base = static_cast<std::uint32_t>(mesh->vertices.size());
            mesh->vertices.reserve(mesh->vertices.size() + (hi - lo + 1));
            for (std::uint32_t v = lo; v <= hi; ++v) {
                const ImDrawVert& s = vtx[v];
                mesh->vertices.push_back({s.pos.x, s.pos.y, s.uv.x, s.uv.y, premultiplied(s.col)});
            }
            mesh->indices.reserve(mesh->indices.size() + cmd.ElemCount);
            for (unsigned int i = 0; i < cmd.ElemCount; ++i)
                mesh->indices.push_back(base + cmd.VtxOffset + idx[cmd.IdxOffset + i] - lo);
            can_join = true;
            last_vtx_offset = cmd.VtxOffset;
        }
    }
}

}  // namespace dizirev::tk
