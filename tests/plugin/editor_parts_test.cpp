// The editor's parts that need no display: the pixel formats and image requests of the child
// window, the loop's pacing, the view's size constraint, the host frame surface's translation and
// the keyboard's key table.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "plugin/editor/child_window.hpp"
#include "plugin/editor/frame_loop.hpp"
#include "plugin/editor/host_surface.hpp"
#include "plugin/editor/keyboard.hpp"
#include "plugin/view.hpp"

namespace dizirev::plugin::editor {
namespace {

using std::chrono::milliseconds;

TEST(EditorPixelFormat, VisualsGiveTheirShiftsOrAreRefused) {
    struct Case {
        const char* name;
        std::uint8_t depth;
        VisualFacts v;
        std::uint8_t byte_order;
        std::optional<PixelFormat> want;
        bool direct;
    };
    // Fields left out keep their defaults. The 32-bit, DirectColor and PseudoColor variants are
    // copies of this one with a single fact changed, so a different answer can only come from that
    // fact.
    const VisualFacts rgb24{.red_mask = 0xFF0000, .green_mask = 0xFF00, .blue_mask = 0xFF};
    VisualFacts argb32 = rgb24;
    argb32.format_depth = 32;
    VisualFacts bgr24{.red_mask = 0xFF, .green_mask = 0xFF00, .blue_mask = 0xFF0000};
    VisualFacts direct_colour = rgb24;
    direct_colour.visual_class = XCB_VISUAL_CLASS_DIRECT_COLOR;
    VisualFacts pseudo = rgb24;
    pseudo.visual_class = XCB_VISUAL_CLASS_PSEUDO_COLOR;
    // This red mask covers bits 16 to 24, nine bits, so a sample would not fit the eight bits that
    // a shift alone can place.
    VisualFacts wide{.red_mask = 0x1FF0000, .green_mask = 0xFF00, .blue_mask = 0xFF};
    VisualFacts rgb16{.red_mask = 0xF800,
                      .green_mask = 0x7E0,
                      .blue_mask = 0x1F,
                      .format_depth = 16,
                      .bits_per_pixel = 16};
    // Each wanted shift is the number of zero bits below its mask: 0xFF0000 gives 16, 0xFF00 gives
    // 8 and 0xFF gives 0. At format depth 32 alpha takes the byte the colour masks leave free,
    // bits 24 to 31. A format can be accepted and still not be direct: the MSB-first server and
    // the exchanged colours both yield shifts, but their layout differs from the one direct_layout
    // accepts.
    const Case cases[] = {
        {"24-bit", 24, rgb24, 0, PixelFormat{.red_shift = 16, .green_shift = 8, .depth = 24}, true},
        {"32-bit ARGB", 32, argb32, 0,
         PixelFormat{
             .has_alpha = true, .alpha_shift = 24, .red_shift = 16, .green_shift = 8, .depth = 32},
         true},
        {"32-bit ARGB, MSB first", 32, argb32, 1,
         PixelFormat{.has_alpha = true,
                     .alpha_shift = 24,
                     .red_shift = 16,
                     .green_shift = 8,
                     .depth = 32,
                     .msb_first = 1},
         false},
        {"red and blue exchanged", 24, bgr24, 0,
         PixelFormat{.red_shift = 0, .green_shift = 8, .blue_shift = 16, .depth = 24}, false},
        {"DirectColor", 24, direct_colour, 0, std::nullopt, false},
        {"PseudoColor", 24, pseudo, 0, std::nullopt, false},
        {"9-bit red mask", 24, wide, 0, std::nullopt, false},
        {"16-bit", 16, rgb16, 0, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = pixel_format_for_visual(c.depth, c.v, c.byte_order);
        EXPECT_EQ(got, c.want);
        // A refused visual has no format to ask about, so direct_layout is checked only for
        // accepted ones.
        if (got) {
            EXPECT_EQ(direct_layout(*got), c.direct);
        }
    }
}

TEST(EditorPixelFormat, FramesAreCutIntoRequestsTheServerTakes) {
    struct Case {
        std::uint64_t max_request;
        std::uint32_t width, height;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> chunk;
    };
    // Limits are in bytes, with 4 bytes per pixel and 28 bytes of each request not available for
    // pixels. A row of 1080 takes 4320 bytes, so 262140 bytes hold 60 whole rows, and the 64 MiB
    // limit is first cut to 1 MiB, which holds 242. When no whole row fits, the chunk is part of
    // one row: (128 - 28) / 4 = 25 pixels. At 32 bytes one pixel is left, at 31 none, and no chunk
    // is returned.
    const Case cases[] = {
        {std::uint64_t{1} << 26, 1080, 680, std::pair{1080u, 242u}},  // 1 MiB per request
        {262'140, 1080, 680, std::pair{1080u, 60u}},                  // no BIG-REQUESTS
        {128, 1080, 680, std::pair{25u, 1u}},
        {32, 1080, 680, std::pair{1u, 1u}},
        {31, 1080, 680, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max_request);
        const auto g = chunk_geometry(c.max_request, c.width, c.height);
        // Fatal on purpose: past this line a present result implies a present expectation, so
        // dereferencing c.chunk below is valid.
        ASSERT_EQ(g.has_value(), c.chunk.has_value());
        if (g) {
            EXPECT_EQ(std::pair(g->width, g->height), *c.chunk);
        }
    }
}

TEST(EditorLoop, WaitsOutTheFrameBudgetAndWakesEvery25ms) {
    using std::chrono::nanoseconds;
    struct Case {
        const char* name;
        bool frame;
        milliseconds since_start;
        std::optional<milliseconds> deadline;
        milliseconds want;
    };
    // Without a frame the wait is the deadline, capped at 25 ms. With a frame it is what remains
    // of a 16 ms budget, never negative: 4 ms spent leaves 12, and 20 ms spent leaves 0. A repaint
    // deadline can lengthen that wait but not shorten it, so an immediate repaint still waits 12
    // ms while one due in 20 ms waits the full 20.
    const Case cases[] = {
        {"idle, no deadline", false, milliseconds{1}, std::nullopt, milliseconds{25}},
        {"idle, deadline in 10 ms", false, milliseconds{1}, milliseconds{10}, milliseconds{10}},
        {"idle, deadline in 1 s", false, milliseconds{1}, milliseconds{1000}, milliseconds{25}},
        {"frame, 4 ms spent", true, milliseconds{4}, std::nullopt, milliseconds{12}},
        {"frame, 20 ms spent", true, milliseconds{20}, std::nullopt, milliseconds{0}},
        {"frame, repaint at once", true, milliseconds{4}, milliseconds{0}, milliseconds{12}},
        {"frame, repaint in 20 ms", true, milliseconds{4}, milliseconds{20}, milliseconds{20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty when the case has no deadline, which differs from a deadline of zero: the
        // latter asks for a repaint at once.
        std::optional<nanoseconds> left;
        if (c.deadline)
            left = *c.deadline;
        EXPECT_EQ(pass_timeout(c.frame, c.since_start, left), nanoseconds{c.want});
    }
}

TEST(EditorView, SizeConstraintKeepsTheMinimumAndTheEditorsLimits) {
    struct Case {
        vst3::ViewRect in;
        float scale;
        vst3::ViewRect want;
    };
    // The minimum is 900 x 600 times the scale, each side is at most 8192, and the area is at most
    // 2^24 pixels. Height gives way to the area first: 16777216 / 5000 = 3355 whole rows. If that
    // would break the minimum height, the width shrinks instead: at scale 4 a width of 8192 would
    // leave 2048 rows, below 2400, so the height stays at 2400 and the width becomes 16777216 /
    // 2400 = 6990.
    const Case cases[] = {
        {{0, 0, 800, 700}, 1.0f, {0, 0, 900, 700}},
        {{0, 0, 1200, 800}, 1.0f, {0, 0, 1200, 800}},
        {{10, 20, 100, 100}, 2.0f, {10, 20, 1810, 1220}},
        {{0, 0, 8193, 700}, 1.0f, {0, 0, 8192, 700}},
        {{0, 0, 8192, 8192}, 1.0f, {0, 0, 8192, 2048}},
        {{0, 0, 8192, 8192}, 4.0f, {0, 0, 6990, 2400}},
        {{0, 0, 5000, 4000}, 1.0f, {0, 0, 5000, 3355}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.in.right) + " x " + std::to_string(c.in.bottom) + " at " +
                     std::to_string(c.scale));
        vst3::ViewRect r = c.in;
        constrain_view_size(r, c.scale);
        // The origin must not move. Only right and bottom change, so for a view at (10, 20) the
        // limits apply to the differences: 1810 - 10 = 1800 wide.
        EXPECT_EQ(r.left, c.want.left);
        EXPECT_EQ(r.top, c.want.top);
        EXPECT_EQ(r.right, c.want.right);
        EXPECT_EQ(r.bottom, c.want.bottom);
        // Whatever the host is told, the editor accepts.
        const auto w = static_cast<std::uint32_t>(r.right - r.left);
        const auto h = static_cast<std::uint32_t>(r.bottom - r.top);
        // Ties the two functions together: if either one's limits change alone, a size the
        // constraint produces could be rejected when the editor opens.
        EXPECT_TRUE(open_arguments_valid(w, h, c.scale));
    }
}

// ---- Host frame surface ----

struct SurfaceLog {
    // The poll callback copies these records without removing them, so every poll delivers them
    // again until a test replaces the list.
    std::vector<HostInputEvent> queued;
    std::uint32_t answer = 0;  // what poll events reports; 0: the number written
    std::vector<std::uint8_t> cursors;
    std::vector<std::uint32_t> delays;
    int presents = 0;
};

// The callbacks capture nothing, since they must convert to plain function pointers; they reach
// the log through user_data. The table therefore points into `log`, which must outlive any surface
// built from it. The size of 48 is two 32-bit words, the user pointer and four callback pointers
// of 8 bytes each.
HostSurfaceCallbacks callbacks_for(SurfaceLog& log) {
    return {
        .version = 1,
        .size = 48,
        .user_data = &log,
        .present = [](void* u, const std::uint32_t*, std::uint32_t,
                      std::uint32_t) { ++static_cast<SurfaceLog*>(u)->presents; },
        .poll_events = [](void* u, HostInputEvent* out, std::uint32_t capacity) -> std::uint32_t {
            auto* log = static_cast<SurfaceLog*>(u);
            const std::uint32_t n =
                std::min<std::uint32_t>(capacity, static_cast<std::uint32_t>(log->queued.size()));
            std::copy_n(log->queued.begin(), n, out);
            // A non-zero answer replaces the true count, which lets a test play a host that claims
            // more records than it wrote.
            return log->answer != 0 ? log->answer : n;
        },
        .request_repaint = [](void* u, std::uint32_t ms) -> std::uint8_t {
            static_cast<SurfaceLog*>(u)->delays.push_back(ms);
            return 1;
        },
        .set_cursor = [](void* u,
                         std::uint8_t c) { static_cast<SurfaceLog*>(u)->cursors.push_back(c); },
    };
}

TEST(EditorHostSurface, TableIsCheckedBeforeUse) {
    SurfaceLog log;
    HostSurfaceCallbacks t = callbacks_for(log);
    EXPECT_TRUE(valid_surface_table(&t).has_value());
    HostSurfaceCallbacks v2 = t;
    v2.version = 2;
    EXPECT_FALSE(valid_surface_table(&v2).has_value());
    HostSurfaceCallbacks small = t;
    // Forty bytes end just before the last pointer, set_cursor, so the table is one callback short
    // even though the memory behind it is complete.
    small.size = 40;
    EXPECT_FALSE(valid_surface_table(&small).has_value());
    HostSurfaceCallbacks no_cursor = t;
    no_cursor.set_cursor = nullptr;
    EXPECT_FALSE(valid_surface_table(&no_cursor).has_value());
    EXPECT_FALSE(valid_surface_table(nullptr).has_value());
}

// A table that declares itself shorter than the callbacks' layout is refused without reading past
// its declared end: here it ends right at an inaccessible page.
TEST(EditorHostSurface, ShortTableIsNotReadPastItsSize) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* mapped =
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* bytes = static_cast<std::uint8_t*>(mapped);
    // The second page faults on any access, which turns a read past the table's end into a crash
    // instead of an unnoticed success.
    ASSERT_EQ(mprotect(bytes + page, page, PROT_NONE), 0);
    // The sizes end the table after its header, after the user pointer and before the last
    // callback. All are multiples of eight, so the table stays aligned for pointers wherever it
    // starts.
    for (const std::uint32_t size : {8u, 16u, 40u}) {
        std::uint8_t* table = bytes + page - size;
        const std::uint32_t header[2] = {1, size};
        // Only the two header words are written; at size 8 they fill the table completely. In the
        // longer ones the remaining bytes are zero, as anonymous mappings start out.
        std::memcpy(table, header, sizeof header);
        EXPECT_FALSE(valid_surface_table(table).has_value()) << size << " bytes";
    }
    munmap(mapped, 2 * page);
}

TEST(EditorHostSurface, RecordsBecomeToolkitInput) {
    SurfaceLog log;
    HostSurface surface(callbacks_for(log));
    std::vector<tk::Event> out;
    surface.translate({.kind = 6, .modifiers = 2, .b = 30}, out);  // control+A
    surface.translate({.kind = 8, .b = 0xD800}, out);              // a surrogate: nothing
    surface.translate({.kind = 8, .b = 0x110000}, out);            // beyond Unicode: nothing
    surface.translate({.kind = 8, .b = 0xE9}, out);                // é
    surface.translate({.kind = 8, .b = 0x1F525}, out);             // an emoji, whole
    surface.translate({.kind = 2, .a = 3, .x = 1, .y = 2}, out);   // no such button
    surface.translate({.kind = 2, .a = 1, .x = 1, .y = 2}, out);
    surface.translate({.kind = 6, .b = 36}, out);  // no such key
    // Eight records give four events. Rejected ones leave no placeholder, so the indices below
    // count accepted records only: control+A, the two texts and the button.
    ASSERT_EQ(out.size(), 4u);
    const auto& key = std::get<tk::event::Key>(out[0]);
    EXPECT_EQ(key.key, tk::Key::A);
    EXPECT_TRUE(key.modifiers.ctrl);
    // 0xE9 becomes two UTF-8 bytes: 0xC0 | 0xE9 >> 6 is 0xC3, and 0x80 with the low six bits,
    // 0x29, is 0xA9.
    EXPECT_EQ(std::get<tk::event::Text>(out[1]).text, "\xC3\xA9");
    EXPECT_EQ(std::get<tk::event::Text>(out[2]).text, "\U0001F525");
    const auto& button = std::get<tk::event::PointerButton>(out[3]);
    EXPECT_EQ(button.button, tk::PointerButton::Secondary);
    EXPECT_TRUE(button.pressed);
}

TEST(EditorHostSurface, PollTakesAtMost64RecordsAndPassesTheLanguage) {
    SurfaceLog log;
    for (int i = 0; i < 64; ++i)
        log.queued.push_back({.kind = 1, .x = float(i), .y = 0});
    // The host claims 70 records while 64 were written. The count has to be cut to the capacity,
    // or the loop over the records would run past the buffer.
    log.answer = 70;
    HostSurface surface(callbacks_for(log));
    tk::Context ctx;
    auto polled = surface.poll_input(ctx);
    EXPECT_EQ(polled.events.size(), 64u);
    EXPECT_FALSE(polled.repaint);

    log.queued = {{.kind = 12, .a = 3}};
    log.answer = 0;
    polled = surface.poll_input(ctx);
    EXPECT_TRUE(polled.repaint);
    // The language is not returned with the events but left in the context's memory under this
    // key, where interface code can look it up.
    const auto* language = ctx.memory().get<std::uint32_t>(tk::Id::of(kHostLanguageKey));
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(*language, 3u);
}

TEST(EditorHostSurface, CursorRepaintAndPresentReachTheHostOnlyWhenMeaningful) {
    SurfaceLog log;
    HostSurface surface(callbacks_for(log));
    surface.set_cursor(tk::CursorIcon::Text);
    surface.set_cursor(tk::CursorIcon::Text);
    surface.set_cursor(tk::CursorIcon::ResizeNwSe);  // no code of its own: the arrow
    // Three calls reach the host as two: the repeated Text cursor (2) is dropped, and the
    // unsupported shape falls back to 0.
    EXPECT_EQ(log.cursors, (std::vector<std::uint8_t>{2, 0}));
    surface.request_repaint(milliseconds{250});
    surface.request_repaint(milliseconds{0});
    surface.request_repaint(milliseconds{16});
    // Delays are clamped to 1 to 100 ms: 250 becomes 100, 0 becomes 1, and 16 passes unchanged.
    EXPECT_EQ(log.delays, (std::vector<std::uint32_t>{100, 1, 16}));
    // One hundred pixels are enough for 10 x 10 but not for 10 x 11, which would make the host
    // read 110. An empty width is dropped as well.
    std::vector<std::uint32_t> pixels(100);
    surface.present(pixels, 10, 11);
    surface.present(pixels, 0, 10);
    EXPECT_EQ(log.presents, 0);
    surface.present(pixels, 10, 10);
    EXPECT_EQ(log.presents, 1);
}

// ---- Keyboard and window input ----

TEST(EditorKeyboard, KeysymsNameToolkitKeys) {
    struct Case {
        std::uint32_t keysym;
        std::optional<tk::Key> key;
    };
    // Keypad keysyms share the key of their main-block twin, and the back-tab keysym 0xFE20 counts
    // as Tab. F1 to F12 are consecutive, 0xFFBE + 11 = 0xFFC9, so 0xFFCA is the first value past
    // the range. Letters are accepted in either case.
    const Case cases[] = {
        {0xFF8D, tk::Key::Enter},  {0xFE20, tk::Key::Tab}, {0xFF99, tk::Key::ArrowDown},
        {0xFF9F, tk::Key::Delete}, {0xFFBE, tk::Key::F1},  {0xFFC9, tk::Key::F12},
        {0xFFCA, std::nullopt},    {0x61, tk::Key::A},     {0x5A, tk::Key::Z},
        {0x37, tk::Key::Num7},     {0x2D, tk::Key::Minus}, {0xE9, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keysym);
        EXPECT_EQ(key_from_keysym(c.keysym), c.key);
    }
    EXPECT_FALSE(typed_text_allowed("\r"));
    EXPECT_FALSE(typed_text_allowed(""));
    // These two bytes encode U+0085, a control character. The check has to look at code points,
    // because bytes above 0x7F also occur in the accepted é below.
    EXPECT_FALSE(typed_text_allowed("\xC2\x85"));
    EXPECT_TRUE(typed_text_allowed("a\xC3\xA9"));
}

TEST(EditorWindowInput, MotionCoalescesAndAPressMovesThePointerFirst) {
    InputState s;
    std::vector<tk::Event> out;
    s.pointer_moved(out, 10, 10, 0, 2.0f);
    s.pointer_moved(out, 20, 20, 0, 2.0f);
    s.pointer_button(out, 1, true, 30, 40, 0, 2.0f);
    s.pointer_moved(out, 50, 60, 0, 2.0f);
    s.pointer_button(out, 4, true, 50, 60, 0, 2.0f);
    s.pointer_button(out, 4, false, 50, 60, 0, 2.0f);
    s.pointer_button(out, 10, true, 52, 60, 0, 2.0f);
    // Seven calls give five events. The moves to 10 and 20 are superseded by the press position,
    // 30 / 2 = 15 at scale 2. The wheel step adds no move, since the pointer is already at 50, and
    // its release adds nothing. Button 10 has no event of its own, yet its position still moves
    // the pointer to 26.
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(std::get<tk::event::PointerMoved>(out[0]).pos.x, 15.0f);
    EXPECT_EQ(std::get<tk::event::PointerButton>(out[1]).pos.y, 20.0f);
    EXPECT_EQ(std::get<tk::event::PointerMoved>(out[2]).pos.x, 25.0f);
    EXPECT_GT(std::get<tk::event::Wheel>(out[3]).delta.y, 0.0f);
    EXPECT_EQ(std::get<tk::event::PointerMoved>(out[4]).pos.x, 26.0f);
}

TEST(EditorWindowInput, FocusLossAndModalityReleaseHeldButtons) {
    InputState s;
    std::vector<tk::Event> out;
    s.set_window_focus(out, true, 1.0f);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(std::get<tk::event::WindowFocus>(out[0]).focused);
    out.clear();
    s.pointer_button(out, 1, true, 5, 5, 0, 1.0f);
    // Clears only the list; the state still remembers the button as held, which is what the focus
    // loss must undo.
    out.clear();
    s.set_window_focus(out, false, 1.0f);
    // Order matters here: the release comes before the pointer goes, so the toolkit can finish a
    // drag while it still has a pointer, and the focus change comes last.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_FALSE(std::get<tk::event::PointerButton>(out[0]).pressed);
    EXPECT_TRUE(std::holds_alternative<tk::event::PointerGone>(out[1]));
    EXPECT_FALSE(std::get<tk::event::WindowFocus>(out[2]).focused);

    out.clear();
    s.set_window_focus(out, true, 1.0f);
    s.set_modality(out, true, 1.0f);
    s.pointer_button(out, 1, true, 5, 5, 0, 1.0f);  // ignored while modal
    s.set_modality(out, false, 1.0f);
    // No release appears, because the earlier focus loss already let go of the button and the
    // press made while modal was never recorded. Leaving modality gives focus back, since the
    // window itself still has it.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_TRUE(std::get<tk::event::WindowFocus>(out[0]).focused);
    EXPECT_TRUE(std::holds_alternative<tk::event::PointerGone>(out[1]));
    EXPECT_FALSE(std::get<tk::event::WindowFocus>(out[2]).focused);
    EXPECT_TRUE(std::get<tk::event::WindowFocus>(out[3]).focused);
}

}  // namespace
}  // namespace dizirev::plugin::editor
