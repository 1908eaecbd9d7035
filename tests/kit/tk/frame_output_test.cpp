// Conversion of ImGui's draw data into the frame output, from hand-built draw lists and from real
// frames.
#include "renderer/frame_output.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "kit/tk/draw_data.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::tk {

namespace {

// Holds one draw list with buffers filled by hand, so a test controls offsets and indices exactly.
// The members point at each other, so an instance must not be copied or moved. The shared data is
// declared before the list because the list is built with its address.
struct HandList {
    ImDrawListSharedData shared;
    ImDrawList list{&shared};
    ImDrawList* lists[1] = {&list};
    ImDrawData data;

    HandList() {
        data.Valid = true;
        data.CmdLists = lists;
        data.CmdListsCount = 1;
        // Not zero, so that a conversion which forgot to subtract the display position would show
        // up in the clip rectangles.
        data.DisplayPos = {10, 20};
    }
    void vertex(float x, float y, ImU32 col) {
        list.VtxBuffer.push_back({{x, y}, {0.5f, 0.5f}, col});
    }
    // The clip is given as min x, min y, max x, max y in ImGui's display space. Indices are
    // relative to the vertex offset, and the vertices they refer to must be added separately.
    void command(ImVec4 clip, unsigned vtx_offset, std::vector<ImDrawIdx> idx,
                 ImTextureID tex = nullptr) {
        ImDrawCmd cmd;
        cmd.ClipRect = clip;
        cmd.TextureId = tex;
        cmd.VtxOffset = vtx_offset;
        // Taken before the indices are appended, so it marks where this command's run begins in
        // the shared index buffer.
        cmd.IdxOffset = static_cast<unsigned>(list.IdxBuffer.Size);
        cmd.ElemCount = static_cast<unsigned>(idx.size());
        for (const ImDrawIdx i : idx)
            list.IdxBuffer.push_back(i);
        list.CmdBuffer.push_back(cmd);
    }
    std::vector<renderer::ClippedPrimitive> convert() {
        std::vector<renderer::ClippedPrimitive> out;
        append_draw_data(data, out);
        return out;
    }
};

}  // namespace

TEST(FrameOutput, VertexColoursArePremultipliedAndFringesBecomeTransparentBlack) {
    HandList h;
    // At alpha 128, red becomes 255 * 128 / 255 = 128 and green 128 * 128 / 255, rounded to 64.
    h.vertex(10, 20, IM_COL32(255, 128, 0, 128));
    // With alpha 0 the colour channels must vanish as well; a leftover 200, 100, 50 would add
    // light when blended as premultiplied.
    h.vertex(30, 20, IM_COL32(200, 100, 50, 0));  // an anti-aliasing fringe
    h.vertex(10, 40, IM_COL32(10, 20, 30, 255));
    h.command({10, 20, 110, 120}, 0, {0, 1, 2});
    const auto out = h.convert();
    ASSERT_EQ(out.size(), 1u);
    // Clip in points: ImGui's display position taken off.
    EXPECT_EQ(out[0].clip.min_x, 0.0f);
    // The lower edge of the clip is 120 and the display position 20, which leaves 100.
    EXPECT_EQ(out[0].clip.max_y, 100.0f);
    const renderer::Mesh& m = std::get<renderer::Mesh>(out[0].content);
    ASSERT_EQ(m.vertices.size(), 3u);
    EXPECT_EQ(m.vertices[0].color, (Color32{128, 64, 0, 128}));
    EXPECT_EQ(m.vertices[1].color, Color32::transparent());
    EXPECT_EQ(m.vertices[2].color, (Color32{10, 20, 30, 255}));
    EXPECT_EQ(m.vertices[0].u, 0.5f);
}

TEST(FrameOutput, IndicesAreWidenedWithVtxOffsetAndRebasedPerCommand) {
    HandList h;
    // Each x equals the vertex's own index, so a converted mesh shows which source vertices it
    // took.
    for (int i = 0; i < 12; ++i)
        h.vertex(static_cast<float>(i), 0, IM_COL32_WHITE);
    // The lowest index used is 4, so 4, 5, 6 become 0, 1, 2 and only three vertices are copied.
    // The clip differs from the next command's, which keeps the two from being joined.
    h.command({0, 0, 50, 50}, 0, {4, 5, 6});           // uses vertices 4..6 only
    // Index 0 means vertex 8 and index 3 means vertex 11. Widening gives 8 to 11 and rebasing
    // takes 8 off again, so the indices look unchanged while the vertices come from further along.
    h.command({0, 0, 60, 60}, 8, {0, 3, 1, 2, 3, 1});  // VtxOffset 8: vertices 8..11
    const void* callback_marker = nullptr;
    ImDrawCmd cb;
    cb.UserCallback = [](const ImDrawList*, const ImDrawCmd*) {};
    cb.UserCallbackData = const_cast<void*>(callback_marker);
    // Pushed directly, since the helper only builds drawing commands. The callback has to keep its
    // place in the order as a primitive of its own.
    h.list.CmdBuffer.push_back(cb);
    h.command({0, 0, 60, 60}, 0, {});  // empty: dropped
    const auto out = h.convert();
    ASSERT_EQ(out.size(), 3u);
    const renderer::Mesh& a = std::get<renderer::Mesh>(out[0].content);
    EXPECT_EQ(a.indices, (std::vector<std::uint32_t>{0, 1, 2}));
    ASSERT_EQ(a.vertices.size(), 3u);
    EXPECT_EQ(a.vertices[0].x, 4.0f);
    const renderer::Mesh& b = std::get<renderer::Mesh>(out[1].content);
    EXPECT_EQ(b.indices, (std::vector<std::uint32_t>{0, 3, 1, 2, 3, 1}));
    ASSERT_EQ(b.vertices.size(), 4u);
    EXPECT_EQ(b.vertices[0].x, 8.0f);
    EXPECT_EQ(b.vertices[3].x, 11.0f);
    EXPECT_TRUE(std::holds_alternative<renderer::PaintCallback>(out[2].content));
}

TEST(FrameOutput, CommandsSplitAt65535VerticesJoinIntoOneMesh) {
    HandList h;
    // Two commands that ImGui split at the 16-bit limit: same clip and texture, the second one
    // continuing at VtxOffset 65532.
    const int n = 70002;
    for (int i = 0; i < n; ++i)
        h.vertex(static_cast<float>(i % 1000), static_cast<float>(i / 1000), IM_COL32_WHITE);
    std::vector<ImDrawIdx> first;
    for (int i = 0; i + 2 < 65532; i += 3)
        first.insert(first.end(), {static_cast<ImDrawIdx>(i), static_cast<ImDrawIdx>(i + 1),
                                   static_cast<ImDrawIdx>(i + 2)});
    std::vector<ImDrawIdx> second;
    // These indices start again at 0, because the command's vertex offset supplies the 65532. The
    // last one is 4469.
    for (int i = 0; i + 2 < n - 65532; i += 3)
        second.insert(second.end(), {static_cast<ImDrawIdx>(i), static_cast<ImDrawIdx>(i + 1),
                                     static_cast<ImDrawIdx>(i + 2)});
    h.command({0, 0, 1000, 1000}, 0, first);
    h.command({0, 0, 1000, 1000}, 65532, second);
    const auto out = h.convert();
    ASSERT_EQ(out.size(), 1u);
    const renderer::Mesh& m = std::get<renderer::Mesh>(out[0].content);
    EXPECT_EQ(m.vertices.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(m.indices.size(), first.size() + second.size());
    // The last index is 4469 + 65532 = 70001, which no longer fits in 16 bits. Its vertex has x =
    // 1, so the next check shows that the index also points at the right vertex.
    EXPECT_EQ(m.indices.back(), static_cast<std::uint32_t>(n - 1));
    EXPECT_EQ(m.vertices[m.indices.back()].x, static_cast<float>((n - 1) % 1000));
}

TEST(FrameOutput, AMeshAbove65535VerticesSurvivesAFrame) {
    test::Harness h;
    // A strip of 40,000 quads: 80,000 vertices in one painter mesh.
    shape::Mesh big;
    const int quads = 40000;
    for (int i = 0; i < quads; ++i) {
        const float x = static_cast<float>(i % 200) * 2.0f;
        const float y = static_cast<float>(i / 200) * 1.5f;
        const Color32 c = Color32::from_rgb(static_cast<std::uint8_t>(i), 90, 200);
        big.vertices.push_back({{x, y}, {}, c});
        big.vertices.push_back({{x + 1.5f, y + 1.0f}, {}, c});
        // Number of the first of the two vertices just added. Each step after the first joins this
        // pair to the previous one: for i = 1, k is 2 and the triangles are 0, 1, 2 and 1, 3, 2.
        // The first pair has no predecessor, and k - 2 would wrap round.
        const auto k = static_cast<std::uint32_t>(2 * i);
        if (i > 0)
            big.indices.insert(big.indices.end(), {k - 2, k - 1, k, k - 1, k + 1, k});
    }
    const std::size_t triangles = big.indices.size() / 3;
    const auto out = h.frame({}, [&](Ui& ui) { ui.painter().mesh(big); });
    std::size_t max_vertices = 0;
    std::size_t total_triangles = 0;
    for (const auto& p : out.frame.primitives) {
        const auto* m = std::get_if<renderer::Mesh>(&p.content);
        if (m == nullptr)
            continue;
        max_vertices = std::max(max_vertices, m->vertices.size());
        total_triangles += m->indices.size() / 3;
        // Indices are relative to their own mesh, so each must stay below that mesh's vertex
        // count.
        for (const std::uint32_t i : m->indices)
            ASSERT_LT(i, m->vertices.size());
    }
    // At least one mesh must itself exceed the 16-bit range; equal triangle totals alone would
    // also hold if the strip had been cut into small pieces.
    EXPECT_GT(max_vertices, 65535u);
    EXPECT_EQ(total_triangles, triangles);
}

TEST(FrameOutput, TextureIdsRoundTripThroughImGui) {
    for (const renderer::TextureId id :
         {renderer::TextureId{renderer::TextureKind::Managed, 0},
          renderer::TextureId{renderer::TextureKind::User, 1},
          renderer::TextureId{renderer::TextureKind::User, 123456789}}) {
        // Managed texture 0 is the telling case: passed on as a bare number it would become a null
        // pointer.
        EXPECT_NE(texture_to_imgui(id), nullptr);
        EXPECT_EQ(texture_from_imgui(texture_to_imgui(id)), id);
    }
}

TEST(Textures, CreatedOnceUpdatedAndFreedAfterTheFrame) {
    test::Harness h;
    const auto image = [](std::uint8_t v) {
        renderer::ImageDelta img;
        img.width = 2;
        img.height = 2;
        img.pixels.assign(4, Color32{v, v, v, 255});
        return img;
    };
    // Optional, so that the test can drop the handle at a chosen moment inside a later frame.
    std::optional<TextureHandle> handle;
    // The first frame sets the font atlas (managed 0) and the new texture.
    auto out = h.frame({}, [&](Ui& ui) {
        handle = ui.ctx().textures().create("logo", image(10));
        ui.painter().image(handle->id(), {{0, 0}, {20, 20}}, {{0, 0}, {1, 1}},
                           Color32::from_rgb(255, 255, 255));
    });
    const auto& delta = out.frame.textures_delta;
    ASSERT_EQ(delta.set.size(), 2u);
    EXPECT_EQ(delta.set[0].id, (renderer::TextureId{renderer::TextureKind::Managed, 0}));
    EXPECT_EQ(delta.set[1].id, handle->id());
    EXPECT_EQ(delta.set[1].id.kind, renderer::TextureKind::User);
    EXPECT_FALSE(delta.set[1].image.position.has_value());
    // The font atlas: white glyph coverage, premultiplied (a, a, a, a), linear and clamped, as
    // both renderers sample it.
    const renderer::ImageDelta& atlas = delta.set[0].image;
    EXPECT_FALSE(atlas.position.has_value());
    EXPECT_EQ(atlas.options, renderer::kLinearClamp);
    ASSERT_EQ(atlas.pixels.size(), atlas.width * atlas.height);
    EXPECT_TRUE(std::any_of(atlas.pixels.begin(), atlas.pixels.end(),
                            [](renderer::PremulRgba8 p) { return p.a == 255; }));
    // Coverage sits in all four channels alike, which is what premultiplied white looks like at
    // any alpha.
    EXPECT_TRUE(std::all_of(atlas.pixels.begin(), atlas.pixels.end(), [](renderer::PremulRgba8 p) {
        return p.r == p.a && p.g == p.a && p.b == p.a;
    }));
    bool drawn = false;
    for (const auto& p : out.frame.primitives)
        if (const auto* m = std::get_if<renderer::Mesh>(&p.content))
            drawn = drawn || m->texture == handle->id();
    EXPECT_TRUE(drawn);

    // Neither texture is sent again when nothing about it has changed.
    EXPECT_TRUE(h.frame({}, [](Ui&) {}).frame.textures_delta.is_empty());

    out = h.frame({}, [&](Ui& ui) {
        // A full replacement followed by a patch in the same frame gives two entries in call
        // order. The order matters, as the replacement would otherwise overwrite the patched
        // texel.
        ui.ctx().textures().update(*handle, image(20));
        renderer::ImageDelta dot;
        dot.width = 1;
        dot.height = 1;
        dot.pixels.assign(1, Color32{5, 5, 5, 255});
        // The 1 by 1 image goes to column 1, row 0 of the 2 by 2 texture. Its position marks the
        // entry as partial, where a full image has none.
        ui.ctx().textures().patch(*handle, {1, 0}, std::move(dot));
    });
    ASSERT_EQ(out.frame.textures_delta.set.size(), 2u);
    EXPECT_EQ(out.frame.textures_delta.set[0].image.pixels[0], (Color32{20, 20, 20, 255}));
    EXPECT_EQ(out.frame.textures_delta.set[1].image.position,
              (std::optional<std::array<std::uint64_t, 2>>{{1, 0}}));

    // Still drawn in the frame that drops the last handle; freed once that frame is drawn.
    const renderer::TextureId id = handle->id();
    out = h.frame({}, [&](Ui& ui) {
        ui.painter().image(id, {{0, 0}, {20, 20}}, {{0, 0}, {1, 1}}, Color32::from_rgb(1, 1, 1));
        // Dropped after the image has been painted, so this frame's primitives still refer to the
        // texture.
        handle.reset();
    });
    EXPECT_TRUE(out.frame.textures_delta.set.empty());
    EXPECT_EQ(out.frame.textures_delta.free, std::vector<renderer::TextureId>{id});
    // The release is reported in one frame only.
    EXPECT_TRUE(h.frame({}, [](Ui&) {}).frame.textures_delta.is_empty());
    EXPECT_EQ(h.ctx.textures().live_count(), 1u);  // the font atlas
}

}  // namespace dizirev::tk
