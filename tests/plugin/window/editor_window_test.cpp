// The editor in a host's X11 window, on the fixture's Xvfb: the test host makes a parent window,
// attaches the editor (directly, and through the plug-in's view as a host does), reads the child
// window back from the server and compares it with the OpenGL renderer's picture of the same
// scene; input goes through the X server to the kit.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "kit/gallery/scenes.hpp"
#include "kit/gallery/software.hpp"
#include "kit/tk/shell/png.hpp"
#include "plugin/edit_queue.hpp"
#include "plugin/editor/child_window.hpp"
#include "plugin/editor/frame_loop.hpp"
#include "plugin/editor/gallery_app.hpp"
#include "plugin/editor/host_surface.hpp"
#include "plugin/editor_app.hpp"
#include "plugin/param_store.hpp"
#include "tests/plugin/plug.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/on_xvfb.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::plugin::editor {
namespace {

using namespace std::chrono_literals;
namespace t = dizirev::plugin::testing;
namespace v = dizirev::plugin::vst3;

using dizirev::test::eventually;

std::filesystem::path picture_dir() {
    const auto dir = std::filesystem::path(DIZIREV_BINARY_DIR) / "tests" / "plugin";
    std::filesystem::create_directories(dir);
    return dir;
}

// The test host's side of the X server: its own connection and top-level parent windows.
class XHost {
  public:
    XHost() : c_(xcb_connect(nullptr, nullptr)) {
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    }
    ~XHost() { xcb_disconnect(c_); }

    xcb_window_t make_parent(std::uint16_t w, std::uint16_t h, std::int16_t x = 0) {
        const xcb_window_t id = xcb_generate_id(c_);
        const std::uint32_t values[] = {screen_->black_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, id, screen_->root, x, 0, w, h, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_map_window(c_, id);
        // The server's pointer rests outside every window the tests make.
        xcb_warp_pointer(c_, XCB_NONE, screen_->root, 0, 0, 0, 0,
                         static_cast<std::int16_t>(screen_->width_in_pixels - 1),
                         static_cast<std::int16_t>(screen_->height_in_pixels - 1));
        xcb_aux_sync();
        return id;
    }
    // Sizes a window as a host sizes the child window it embeds.
    void resize(xcb_window_t w, std::uint32_t width, std::uint32_t height) {
        const std::uint32_t values[] = {width, height};
        xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        xcb_aux_sync();
    }
    void destroy(xcb_window_t w) {
        xcb_destroy_window(c_, w);
        xcb_aux_sync();
    }
    // The editor's window inside `parent`, or 0.
    xcb_window_t child_of(xcb_window_t parent) {
        std::unique_ptr<xcb_query_tree_reply_t, XcbFree> tree{
            xcb_query_tree_reply(c_, xcb_query_tree(c_, parent), nullptr)};
        if (!tree || xcb_query_tree_children_length(tree.get()) == 0)
            return 0;
        return xcb_query_tree_children(tree.get())[0];
    }
    std::pair<int, int> size_of(xcb_window_t w) {
        std::unique_ptr<xcb_get_geometry_reply_t, XcbFree> g{
            xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr)};
        return g ? std::pair<int, int>{g->width, g->height} : std::pair<int, int>{0, 0};
    }
    // The window's pixels as the server holds them, RGBA8 opaque.
    std::vector<std::uint8_t> grab(xcb_window_t w, int width, int height) {
        std::unique_ptr<xcb_get_image_reply_t, XcbFree> img{xcb_get_image_reply(
            c_,
            xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), ~0u),
            nullptr)};
        std::vector<std::uint8_t> out;
        if (!img)
            return out;
        const std::uint8_t* p = xcb_get_image_data(img.get());
        out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        for (std::size_t i = 0; i < out.size(); i += 4) {
            out[i] = p[i + 2];
            out[i + 1] = p[i + 1];
            out[i + 2] = p[i];
            out[i + 3] = 255;
        }
        return out;
    }
    std::uint8_t keycode_of(xcb_keysym_t sym) {
        const xcb_setup_t* setup = xcb_get_setup(c_);
        const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        std::unique_ptr<xcb_get_keyboard_mapping_reply_t, XcbFree> map{
            xcb_get_keyboard_mapping_reply(
                c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, count), nullptr)};
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
        for (int k = 0; k < count; ++k)
            if (syms[k * map->keysyms_per_keycode] == sym)
                return static_cast<std::uint8_t>(setup->min_keycode + k);
        return 0;
    }
    // Sends `child` a synthetic pointer or key event, as the server would deliver it.
    void send_input(xcb_window_t child, std::uint8_t type, std::uint8_t detail, int x, int y,
                    std::uint16_t state = 0) {
        xcb_button_press_event_t e{};
        e.state = state;
        e.response_type = type;
        e.detail = detail;
        e.time = XCB_CURRENT_TIME;
        e.root = screen_->root;
        e.event = child;
        e.same_screen = 1;
        e.event_x = static_cast<std::int16_t>(x);
        e.event_y = static_cast<std::int16_t>(y);
        e.root_x = e.event_x;
        e.root_y = e.event_y;
        xcb_send_event(c_, 0, child, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
        xcb_flush(c_);
    }
    // Listens for the key events that reach `w` (a host's window hears the keys it is sent).
    void listen_for_keys(xcb_window_t w) {
        const std::uint32_t mask =
            XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
        xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &mask);
        xcb_aux_sync();
    }
    // The key events that reached the test's windows since the last call, in order.
    std::vector<xcb_key_press_event_t> keys_received() {
        std::vector<xcb_key_press_event_t> keys;
        while (std::unique_ptr<xcb_generic_event_t, XcbFree> e{xcb_poll_for_event(c_)}) {
            const auto type = e->response_type & 0x7F;
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)
                keys.push_back(*reinterpret_cast<const xcb_key_press_event_t*>(e.get()));
        }
        return keys;
    }
    // The window that has the keyboard's focus.
    xcb_window_t focus() {
        std::unique_ptr<xcb_get_input_focus_reply_t, XcbFree> r{
            xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)};
        return r ? r->focus : 0;
    }
    // Whether an XEmbed focus request reached one of the test's windows.
    bool focus_requested() {
        const xcb_atom_t xembed = atom("_XEMBED");
        bool seen = false;
        while (std::unique_ptr<xcb_generic_event_t, XcbFree> e{xcb_poll_for_event(c_)}) {
            if ((e->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
                continue;
            const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e.get());
            seen = seen || (m->type == xembed && m->data.data32[1] == 3);
        }
        return seen;
    }

  private:
    xcb_atom_t atom(const char* name) {
        std::unique_ptr<xcb_intern_atom_reply_t, XcbFree> r{xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr)};
        return r ? r->atom : 0;
    }
    void xcb_aux_sync() {
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    xcb_connection_t* c_;
    xcb_screen_t* screen_;
};

// Waits until the editor has drawn and stopped drawing (the scene has settled).
bool settled(const ChildEditor& editor) {
    const EditorCounters& n = editor.counters();
    if (!eventually([&] { return n.frames.load() >= 1; }))
        return false;
    for (int quiet = 0; quiet < 8;) {
        const auto frames = n.frames.load();
        const auto passes = n.passes.load();
        if (!eventually([&] { return n.passes.load() >= passes + 2; }))
            return false;
        quiet = n.frames.load() == frames ? quiet + 1 : 0;
    }
    return true;
}

class EditorWindow : public tk::OnXvfb {};

TEST_F(EditorWindow, ChildWindowShowsWhatTheOpenGLRendererDraws) {
    constexpr int kW = 1080;
    constexpr int kH = 680;
    XHost host;
    const xcb_window_t parent = host.make_parent(kW, kH);
    auto probe = std::make_shared<GalleryProbe>();
    auto editor = open_child_editor(std::make_unique<GalleryApp>(probe), parent, kW, kH, 1.0f);
    ASSERT_TRUE(editor.has_value()) << editor.error();
    ASSERT_TRUE(settled(*editor));
    const xcb_window_t child = host.child_of(parent);
    ASSERT_NE(child, 0u);
    EXPECT_EQ(host.size_of(child), (std::pair<int, int>{kW, kH}));
    const std::vector<std::uint8_t> shown = host.grab(child, kW, kH);
    ASSERT_EQ(shown.size(), std::size_t{kW} * kH * 4);

    // The same scene through the OpenGL renderer.
    auto clock = std::make_shared<tk::ManualClock>(1.0);
    tk::WindowOptions options;
    options.width_pt = kW;
    options.height_pt = kH;
    options.clock = clock;
    auto window = open(std::move(options), /*twin=*/false);
    ASSERT_NE(window, nullptr);
    tk::gallery::Scene scene;
    for (auto& s : tk::gallery::scenes())
        if (s.name == "widgets")
            scene = s;
    tk::gallery::SceneState state;
    std::vector<std::uint8_t> gl;
    for (int i = 0; i < 6; ++i) {
        clock->advance(1.0 / 60.0);
        (void)window->frame_now(
            [&](tk::Ui& ui) {
                tk::gallery::draw_scene(ui, scene, state, tk::gallery::Palette::Dark);
            },
            i == 5 ? &gl : nullptr);
    }
    ASSERT_EQ(gl.size(), shown.size());
    std::vector<std::uint8_t> difference;
    const auto d = tk::gallery::compare_pictures(
        gl, shown, tk::gallery::kWidgetRendererAgreement.tolerance, difference);
    const auto dir = picture_dir();
    EXPECT_TRUE(tk::write_png(dir / "editor-x11.png", kW, kH, shown).has_value());
    EXPECT_TRUE(tk::write_png(dir / "editor-x11-opengl.png", kW, kH, gl).has_value());
    EXPECT_TRUE(tk::write_png(dir / "editor-x11-difference.png", kW, kH, difference).has_value());
    std::printf("editor-x11: max %d, mean %.4f, %zu of %zu pixels beyond\n", d.max, d.mean,
                d.beyond, d.pixels);
    EXPECT_TRUE(tk::gallery::renderers_agree(d, tk::gallery::kWidgetRendererAgreement));
    editor->close();
    EXPECT_EQ(host.child_of(parent), 0u) << "the child window outlived the editor";
    EXPECT_EQ(probe->closes.load(), 1);
    host.destroy(parent);
}

TEST_F(EditorWindow, StartsNoLargerThanTheParentThenFollowsResizes) {
    XHost host;
    const xcb_window_t parent = host.make_parent(600, 400);
    auto editor = open_child_editor(std::make_unique<GalleryApp>(), parent, 1080, 680, 1.0f);
    ASSERT_TRUE(editor.has_value());
    const xcb_window_t child = host.child_of(parent);
    EXPECT_EQ(host.size_of(child), (std::pair<int, int>{600, 400}));
    editor->resize(1080, 680);
    EXPECT_TRUE(eventually([&] { return host.size_of(child) == std::pair<int, int>{1080, 680}; }));
    editor->resize(8193, 100);  // refused: the window keeps its size
    editor->resize(900, 610);
    EXPECT_TRUE(eventually([&] { return host.size_of(child) == std::pair<int, int>{900, 610}; }));
    // The host sizes the child window itself (as hosts do that open the view while their own
    // window is still tiny): the editor draws at the window's size and leaves it so. The frames
    // are counted from before the host's resize, once the editor's own sizes are drawn: the
    // editor may draw the new size before this thread looks again (on a busy machine it does),
    // and a count taken then would wait for a frame nothing asks for.
    const EditorCounters& n = editor->counters();
    ASSERT_TRUE(settled(*editor));
    const auto frames = n.frames.load();
    host.resize(child, 700, 500);
    EXPECT_TRUE(eventually([&] { return n.width.load() == 700 && n.height.load() == 500; }))
        << n.width.load() << " x " << n.height.load();
    EXPECT_TRUE(eventually([&] { return n.frames.load() > frames; }));
    EXPECT_EQ(host.size_of(child), (std::pair<int, int>{700, 500}));
    editor->close();
    host.destroy(parent);
}

TEST_F(EditorWindow, PointerAndKeysReachTheKitThroughTheServer) {
    constexpr int kW = 1080;
    constexpr int kH = 680;
    constexpr float kScale = 1.5f;
    // Where the scene's widgets lie, in points, from the same scene in a display-free harness.
    tk::test::Harness harness;
    harness.viewport.screen_rect = {{0, 0}, {kW / kScale, kH / kScale}};
    tk::gallery::Scene scene;
    for (auto& s : tk::gallery::scenes())
        if (s.name == "widgets")
            scene = s;
    tk::gallery::SceneState state;
    const auto build = [&](tk::Ui& ui) {
        tk::gallery::draw_scene(ui, scene, state, tk::gallery::Palette::Dark);
    };
    harness.settle(build);
    harness.frame({}, build);
    const tk::A11yNode* apply = harness.ctx.a11y().find(tk::Role::Button, "Apply");
    const tk::A11yNode* field = harness.ctx.a11y().find(tk::Role::TextInput, "Preset name");
    ASSERT_NE(apply, nullptr);
    ASSERT_NE(field, nullptr);
    const auto px = [&](tk::Rect r) {
        return std::pair<int, int>{static_cast<int>((r.min.x + r.max.x) / 2 * kScale),
                                   static_cast<int>((r.min.y + r.max.y) / 2 * kScale)};
    };

    XHost host;
    const xcb_window_t parent = host.make_parent(kW, kH);
    auto probe = std::make_shared<GalleryProbe>();
    auto editor = open_child_editor(std::make_unique<GalleryApp>(probe), parent, kW, kH, kScale);
    ASSERT_TRUE(editor.has_value());
    ASSERT_TRUE(settled(*editor));
    const xcb_window_t child = host.child_of(parent);

    const auto [ax, ay] = px(apply->rect);
    host.send_input(child, XCB_MOTION_NOTIFY, 0, ax, ay);
    host.send_input(child, XCB_BUTTON_PRESS, 1, ax, ay);
    host.send_input(child, XCB_BUTTON_RELEASE, 1, ax, ay);
    EXPECT_TRUE(eventually([&] { return probe->clicks.load() == 1; }));
    EXPECT_TRUE(eventually([&] { return host.focus_requested(); }))
        << "no XEmbed focus request reached the host";

    const auto [fx, fy] = px(field->rect);
    host.send_input(child, XCB_BUTTON_PRESS, 1, fx, fy);
    host.send_input(child, XCB_BUTTON_RELEASE, 1, fx, fy);
    const std::uint8_t end = host.keycode_of(0xFF57);
    const std::uint8_t z = host.keycode_of('z');
    ASSERT_NE(z, 0);
    ASSERT_TRUE(settled(*editor));
    for (std::uint8_t key : {end, z, z}) {
        host.send_input(child, XCB_KEY_PRESS, key, fx, fy);
        host.send_input(child, XCB_KEY_RELEASE, key, fx, fy);
    }
    EXPECT_TRUE(eventually([&] { return probe->name() == "Warm masterzz"; }))
        << "the field holds \"" << probe->name() << "\"";
    editor->close();
    host.destroy(parent);
}

// ---- Through the plug-in's view, as a host attaches it ----

struct ViewHost {
    t::Plug plug;
    t::Ref view;
    t::RunLoop run_loop;
    t::PlugFrame frame;
    ViewHost() {
        view = t::Ref(plug.et().createView(plug.e(), "editor"));
        frame.run_loop = &run_loop;
    }
    const v::IPlugViewVtbl& vt() const { return t::vt<v::IPlugViewVtbl>(view.get()); }
    void* p() const { return view.get(); }
    v::tresult set_scale(float f) {
        t::Ref scale = t::query(view.get(), v::kIPlugViewContentScaleSupportIid);
        return t::vt<v::IPlugViewContentScaleSupportVtbl>(scale.get())
            .setContentScaleFactor(scale.get(), f);
    }
    v::ViewRect size() const {
        v::ViewRect r{};
        EXPECT_EQ(vt().getSize(p(), &r), v::kResultOk);
        return r;
    }
};

void* as_parent(xcb_window_t w) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(w));
}

TEST_F(EditorWindow, TheViewNegotiatesSizeAndScaleAndReattaches) {
    XHost host;
    ViewHost h;
    ASSERT_TRUE(h.view);
    EXPECT_EQ(h.vt().isPlatformTypeSupported(h.p(), "X11EmbedWindowID"), v::kResultTrue);
    EXPECT_EQ(h.vt().isPlatformTypeSupported(h.p(), "HWND"), v::kResultFalse);
    EXPECT_EQ(h.vt().setFrame(h.p(), &h.frame), v::kResultOk);
    const v::ViewRect first = h.size();
    EXPECT_EQ(first.right, 1080);
    EXPECT_EQ(first.bottom, 680);

    const xcb_window_t parent = host.make_parent(2400, 1600);
    EXPECT_EQ(h.vt().attached(h.p(), nullptr, "X11EmbedWindowID"), v::kInvalidArgument);
    ASSERT_EQ(h.vt().attached(h.p(), as_parent(parent), "X11EmbedWindowID"), v::kResultOk);
    EXPECT_EQ(h.vt().attached(h.p(), as_parent(parent), "X11EmbedWindowID"), v::kResultFalse);
    const xcb_window_t child = host.child_of(parent);
    ASSERT_NE(child, 0u);

    // Sizes a host may ask for: 8193 is refused, the constraint keeps within the editor's limits.
    struct SizeCase {
        v::ViewRect rect;
        v::tresult answer;
    };
    const SizeCase sizes[] = {{{0, 0, 8193, 700}, v::kInvalidArgument},
                              {{0, 0, 5000, 4000}, v::kInvalidArgument},
                              {{0, 0, 1200, 800}, v::kResultOk}};
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(c.rect.right);
        v::ViewRect r = c.rect;
        EXPECT_EQ(h.vt().onSize(h.p(), &r), c.answer);
    }
    EXPECT_TRUE(eventually([&] { return host.size_of(child) == std::pair<int, int>{1200, 800}; }));
    v::ViewRect huge{0, 0, 8193, 8193};
    EXPECT_EQ(h.vt().checkSizeConstraint(h.p(), &huge), v::kResultOk);
    EXPECT_EQ(h.vt().onSize(h.p(), &huge), v::kResultOk) << "the host's clamped frame was refused";

    v::ViewRect back{0, 0, 1200, 800};
    ASSERT_EQ(h.vt().onSize(h.p(), &back), v::kResultOk);
    EXPECT_EQ(h.set_scale(4.5f), v::kInvalidArgument);
    ASSERT_EQ(h.set_scale(1.5f), v::kResultOk);
    ASSERT_EQ(h.set_scale(2.0f), v::kResultOk);
    ASSERT_EQ(h.frame.resizes.size(), 2u);
    EXPECT_EQ(h.frame.resizes[0].right, 1800);
    EXPECT_EQ(h.frame.resizes[0].bottom, 1200);
    EXPECT_EQ(h.frame.resizes[1].right, 2400);
    EXPECT_EQ(h.frame.resizes[1].bottom, 1600);
    v::ViewRect doubled = h.frame.resizes[1];
    ASSERT_EQ(h.vt().onSize(h.p(), &doubled), v::kResultOk);
    EXPECT_TRUE(eventually([&] { return host.size_of(child) == std::pair<int, int>{2400, 1600}; }));

    // Removed and attached again: a new child window at the last size.
    EXPECT_EQ(h.vt().removed(h.p()), v::kResultOk);
    EXPECT_EQ(host.child_of(parent), 0u);
    ASSERT_EQ(h.vt().setFrame(h.p(), &h.frame), v::kResultOk);
    ASSERT_EQ(h.vt().attached(h.p(), as_parent(parent), "X11EmbedWindowID"), v::kResultOk);
    const xcb_window_t again = host.child_of(parent);
    ASSERT_NE(again, 0u);
    EXPECT_EQ(host.size_of(again), (std::pair<int, int>{2400, 1600}));
    EXPECT_EQ(h.vt().removed(h.p()), v::kResultOk);
    EXPECT_EQ(h.frame.refs.load(), 1) << "the view kept a reference to the host's frame";
    host.destroy(parent);
}

TEST_F(EditorWindow, TwoInstancesEachShowTheirEditor) {
    XHost host;
    ViewHost a;
    ViewHost b;
    const xcb_window_t pa = host.make_parent(1080, 680, 0);
    const xcb_window_t pb = host.make_parent(1080, 680, 100);
    ASSERT_EQ(a.vt().attached(a.p(), as_parent(pa), "X11EmbedWindowID"), v::kResultOk);
    ASSERT_EQ(b.vt().attached(b.p(), as_parent(pb), "X11EmbedWindowID"), v::kResultOk);
    // Each child shows the scene's background, not the parent's black.
    for (xcb_window_t parent : {pa, pb}) {
        const xcb_window_t child = host.child_of(parent);
        ASSERT_NE(child, 0u);
        EXPECT_TRUE(eventually([&] {
            const auto px = host.grab(child, 1, 1);
            return !px.empty() && (px[0] != 0 || px[1] != 0 || px[2] != 0);
        }));
    }
    EXPECT_EQ(a.vt().removed(a.p()), v::kResultOk);
    EXPECT_EQ(b.vt().removed(b.p()), v::kResultOk);
    host.destroy(pa);
    host.destroy(pb);
}

// Whether the application's interface shows in the child window: the status bar's text stands
// out from its band.
bool interface_shown(XHost& host, xcb_window_t child, std::vector<std::uint8_t>& shown) {
    return eventually([&] {
        shown = host.grab(child, 1080, 680);
        if (shown.empty())
            return false;
        std::size_t lit = 0;
        for (std::size_t y = 680 - 20; y < 680 - 8; ++y)
            for (std::size_t x = 0; x < 300; ++x)
                lit += shown[(y * 1080 + x) * 4] > 100 ? 1 : 0;
        return lit > 20;
    });
}

// The instance's one editor shows the application; a second view waits for it, and terminate
// closes it.
TEST_F(EditorWindow, OneEditorPerInstanceShowsTheApplication) {
    XHost host;
    ViewHost a;
    t::Ref second(a.plug.et().createView(a.plug.e(), "editor"));
    ASSERT_TRUE(second);
    const auto& second_vt = t::vt<v::IPlugViewVtbl>(second.get());
    const xcb_window_t parent = host.make_parent(1080, 680);
    ASSERT_EQ(a.vt().setFrame(a.p(), &a.frame), v::kResultOk);
    ASSERT_EQ(a.vt().attached(a.p(), as_parent(parent), "X11EmbedWindowID"), v::kResultOk);
    ASSERT_EQ(a.run_loop.timers.size(), 1u) << "no edit timer on the host's run loop";
    EXPECT_EQ(a.run_loop.timers[0].second, 16u);
    EXPECT_EQ(second_vt.attached(second.get(), as_parent(parent), "X11EmbedWindowID"),
              v::kResultFalse);

    const xcb_window_t child = host.child_of(parent);
    ASSERT_NE(child, 0u);
    // The status bar's text shows once the interface has drawn: its band is not one flat colour.
    std::vector<std::uint8_t> shown;
    EXPECT_TRUE(interface_shown(host, child, shown)) << "the status bar stayed empty";
    EXPECT_TRUE(tk::write_png(picture_dir() / "editor-app-x11.png", 1080, 680, shown).has_value());

    EXPECT_EQ(a.vt().removed(a.p()), v::kResultOk);
    EXPECT_EQ(a.run_loop.unregistered, 1);
    ASSERT_EQ(second_vt.attached(second.get(), as_parent(parent), "X11EmbedWindowID"),
              v::kResultOk);
    EXPECT_NE(host.child_of(parent), 0u);
    EXPECT_EQ(a.plug.ct().terminate(a.plug.c()), v::kResultOk);
    EXPECT_EQ(host.child_of(parent), 0u) << "terminate left the editor open";
    EXPECT_EQ(second_vt.attached(second.get(), as_parent(parent), "X11EmbedWindowID"),
              v::kResultFalse);
    EXPECT_EQ(second_vt.removed(second.get()), v::kResultOk);
    host.destroy(parent);
}

// Attaches the view, with `handler` as the host's component handler, into a new 1080 × 680
// parent and waits until the interface shows in the editor's window `child`.
void attach_with_handler(XHost& host, ViewHost& h, t::ComponentHandler& handler,
                         xcb_window_t& parent, xcb_window_t& child) {
    ASSERT_EQ(h.plug.et().setComponentHandler(h.plug.e(), &handler), v::kResultOk);
    parent = host.make_parent(1080, 680);
    ASSERT_EQ(h.vt().setFrame(h.p(), &h.frame), v::kResultOk);
    ASSERT_EQ(h.vt().attached(h.p(), as_parent(parent), "X11EmbedWindowID"), v::kResultOk);
    ASSERT_EQ(h.run_loop.timers.size(), 1u);
    child = host.child_of(parent);
    std::vector<std::uint8_t> shown;
    ASSERT_TRUE(interface_shown(host, child, shown));
}

// A key typed in the editor changes a parameter: the host hears one begin, one perform and one
// end, on its own thread, from the edit timer it runs (the server, the editor thread, the
// application, the store and the edit queue in between).
TEST_F(EditorWindow, AKeyInTheEditorReachesTheHostAsOnePairedEdit) {
    XHost host;
    t::ComponentHandler handler;
    ViewHost h;
    xcb_window_t parent = 0;
    xcb_window_t child = 0;
    ASSERT_NO_FATAL_FAILURE(attach_with_handler(host, h, handler, parent, child));
    EXPECT_EQ(h.plug.get(38), 0.0);

    // Shift+B: Bypass.
    const std::uint8_t b = host.keycode_of('b');
    ASSERT_NE(b, 0);
    host.send_input(child, XCB_KEY_PRESS, b, 20, 20, XCB_MOD_MASK_SHIFT);
    host.send_input(child, XCB_KEY_RELEASE, b, 20, 20, XCB_MOD_MASK_SHIFT);
    void* timer = h.run_loop.timers[0].first;
    const auto ended = [&] {
        return std::any_of(handler.calls.begin(), handler.calls.end(),
                           [](const t::EditCall& c) { return c.kind == 2; });
    };
    EXPECT_TRUE(eventually([&] {
        t::vt<v::ITimerHandlerVtbl>(timer).onTimer(timer);
        return ended();
    })) << "no edit reached the host";
    EXPECT_EQ(handler.calls, (std::vector<t::EditCall>{{0, 38, 0.0}, {1, 38, 1.0}, {2, 38, 0.0}}));
    EXPECT_EQ(h.plug.get(38), 1.0);
    EXPECT_EQ(h.vt().removed(h.p()), v::kResultOk);
    host.destroy(parent);
}

// Runs xdotool on the fixture's server: real pointer input (XTest), as a user's mouse gives it.
bool xdotool(const std::string& args) {
    return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

// The host-mode interface at 1080 x 680 built in a display-free harness, to find where the editor
// window shows what a test points at (in pixels: scale 1). Its edits go to `handler`, if given.
// Taken down in that order: the toolkit context, the interface, then the edit queue's shutdown.
class HostLayout {
  public:
    explicit HostLayout(t::ComponentHandler* handler = nullptr) {
        if (handler != nullptr)
            (void)edits_->set_handler(handler);
        app_ = HostEditorApp::create({store_, edits_});
        harness_.emplace();
        harness_->viewport.screen_rect = {{0, 0}, {1080, 680}};
    }
    ~HostLayout() {
        harness_.reset();
        app_.reset();
        edits_->shutdown();
    }
    HostLayout(const HostLayout&) = delete;
    HostLayout& operator=(const HostLayout&) = delete;

    [[nodiscard]] bool built() const { return app_ != nullptr; }
    void frame(std::vector<tk::Event> events = {}) {
        app_->prepare_frame(harness_->ctx);
        harness_->frame(std::move(events), [this](tk::Ui& ui) { app_->update(ui); });
    }
    tk::A11yTree& a11y() { return harness_->ctx.a11y(); }

  private:
    std::shared_ptr<ParamStore> store_ = std::make_shared<ParamStore>();
    std::shared_ptr<EditQueue> edits_ = std::make_shared<EditQueue>();
    std::unique_ptr<HostEditorApp> app_;
    std::optional<tk::test::Harness> harness_;
};

// Where the host-mode interface puts a dial card, found in the same interface built in a
// display-free harness; the dial's name goes into `name`.
std::optional<std::pair<int, int>> dial_centre(std::string& name) {
    t::ComponentHandler handler;
    HostLayout layout(&handler);
    if (!layout.built())
        return std::nullopt;
    for (int i = 0; i < 4; ++i)
        layout.frame();
    for (const tk::A11yNode& n : layout.a11y().nodes()) {
        if (n.role != tk::Role::Slider || n.label != "Width")
            continue;
        name = n.label;
        return std::pair<int, int>{static_cast<int>((n.rect.min.x + n.rect.max.x) / 2),
                                   static_cast<int>((n.rect.min.y + n.rect.max.y) / 2)};
    }
    return std::nullopt;
}

// A drag of a dial with the server's own pointer: the host hears one begin, a perform for each
// frame the value moved in, and one end when the button is let go, and keeps the last value.
TEST_F(EditorWindow, APointerDragOnADialIsOneGestureAtTheHost) {
    std::string dial;
    const auto centre = dial_centre(dial);
    ASSERT_TRUE(centre.has_value()) << "no dial in the host-mode interface";
    XHost host;
    t::ComponentHandler handler;
    ViewHost h;
    xcb_window_t parent = 0;
    xcb_window_t child = 0;
    ASSERT_NO_FATAL_FAILURE(attach_with_handler(host, h, handler, parent, child));

    void* timer = h.run_loop.timers[0].first;
    const auto count = [&](int kind) {
        return std::count_if(handler.calls.begin(), handler.calls.end(),
                             [&](const t::EditCall& c) { return c.kind == kind; });
    };
    // The parent lies at the root's origin: its pixels are the screen's.
    const auto [x, y] = *centre;
    ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y)));
    ASSERT_TRUE(xdotool("mousedown 1"));
    // Each step waits until the host heard the value move, so that every step is a frame of
    // its own however slow the machine.
    constexpr int kSteps = 4;
    for (int step = 1; step <= kSteps; ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(
            xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y - 6 * step)));
        EXPECT_TRUE(eventually([&] {
            t::vt<v::ITimerHandlerVtbl>(timer).onTimer(timer);
            return count(1) >= step;
        })) << "the drag did not move "
            << dial;
    }
    EXPECT_EQ(count(2), 0) << "the gesture ended while the button was held";
    ASSERT_TRUE(xdotool("mouseup 1"));
    EXPECT_TRUE(eventually([&] {
        t::vt<v::ITimerHandlerVtbl>(timer).onTimer(timer);
        return count(2) >= 1;
    })) << "no end reached the host";
    // Moving off the dial afterwards changes nothing.
    ASSERT_TRUE(xdotool("mousemove --sync 1079 679"));

    ASSERT_FALSE(handler.calls.empty());
    EXPECT_EQ(handler.calls.front().kind, 0);
    EXPECT_EQ(handler.calls.back().kind, 2);
    EXPECT_EQ(count(0), 1);
    EXPECT_GE(count(1), kSteps);
    EXPECT_EQ(count(2), 1);
    const std::uint32_t id = handler.calls.front().id;
    double last = 0.0;
    for (const t::EditCall& c : handler.calls) {
        EXPECT_EQ(c.id, id) << "an edit of another parameter";
        if (c.kind == 1)
            last = c.value;
    }
    EXPECT_NE(last, handler.calls[1].value) << "the performs all sent one value";
    EXPECT_EQ(h.plug.get(id), last) << "the instance holds another value than the host heard";
    EXPECT_EQ(h.vt().removed(h.p()), v::kResultOk);
    host.destroy(parent);
}

// A host that presents the editor's frames itself.
struct SurfaceHost {
    std::mutex lock;
    std::vector<std::uint8_t> last;  // RGBA
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int presents = 0;
    std::atomic<int> repaint_requests{0};  // one per pass of the editor's loop

    int presented() {
        std::lock_guard guard(lock);
        return presents;
    }
    // Drawn, then several passes of the editor's loop without a new frame: the picture settled.
    bool settled() {
        if (!eventually([&] { return presented() >= 1; }))
            return false;
        for (int quiet = 0; quiet < 8;) {
            const int frames = presented();
            const int passes = repaint_requests.load();
            if (!eventually([&] { return repaint_requests.load() >= passes + 2; }))
                return false;
            quiet = presented() == frames ? quiet + 1 : 0;
        }
        return true;
    }
};

TEST_F(EditorWindow, TheHostFrameSurfaceReceivesTheFrames) {
    SurfaceHost s;
    HostSurfaceCallbacks table{
        .version = 1,
        .size = 48,
        .user_data = &s,
        .present =
            [](void* u, const std::uint32_t* pixels, std::uint32_t w, std::uint32_t h) {
                auto* s = static_cast<SurfaceHost*>(u);
                std::lock_guard guard(s->lock);
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels);
                s->last.assign(bytes, bytes + std::size_t{w} * h * 4);
                s->width = w;
                s->height = h;
                ++s->presents;
            },
        .poll_events = [](void*, HostInputEvent*, std::uint32_t) -> std::uint32_t { return 0; },
        .request_repaint = [](void* u, std::uint32_t) -> std::uint8_t {
            static_cast<SurfaceHost*>(u)->repaint_requests.fetch_add(1);
            return 1;
        },
        .set_cursor = [](void*, std::uint8_t) {},
    };
    ViewHost h;
    HostSurfaceCallbacks v2 = table;
    v2.version = 2;
    EXPECT_EQ(h.vt().attached(h.p(), &v2, "OstrunFrameSurface"), v::kInvalidArgument);
    ASSERT_EQ(h.vt().attached(h.p(), &table, "OstrunFrameSurface"), v::kResultOk);
    ASSERT_TRUE(s.settled());
    EXPECT_EQ(h.vt().removed(h.p()), v::kResultOk);
    std::lock_guard guard(s.lock);
    ASSERT_EQ(s.width, 1080u);
    ASSERT_EQ(s.height, 680u);
    // Opaque for the picture: the scene paints its whole background.
    for (std::size_t i = 3; i < s.last.size(); i += 4)
        s.last[i] = 255;
    EXPECT_TRUE(tk::write_png(picture_dir() / "editor-surface.png", 1080, 680, s.last).has_value());
}

// Where the host-mode interface at 1080 x 680 puts what the pages test clicks, in pixels (scale
// 1), found in the same interface built in a display-free harness: the controls' Dynamics tab,
// the library's Search toggle, and the search field the toggle shows.
struct PageControls {
    std::pair<int, int> dynamics;
    std::pair<int, int> search_toggle;
    std::pair<int, int> search_field;
};
std::optional<PageControls> page_controls(tk::Rect controls, tk::Rect library) {
    HostLayout layout;
    if (!layout.built())
        return std::nullopt;
    for (int i = 0; i < 4; ++i)
        layout.frame();
    const auto centre = [&](std::optional<tk::Role> role, std::string_view label,
                            tk::Rect within) -> std::optional<tk::Vec2> {
        for (const tk::A11yNode& n : layout.a11y().nodes())
            if ((!role || n.role == *role) && n.label == label && within.contains(n.rect.center()))
                return n.rect.center();
        return std::nullopt;
    };
    // The tabs head the controls area (the overview's dial of the same name lies below).
    const tk::Rect tabs{controls.min, {controls.max.x, controls.min.y + 45.0f}};
    const auto dynamics = centre(std::nullopt, "Dynamics", tabs);
    const auto toggle = centre(tk::Role::Button, "Search", library);
    if (!dynamics || !toggle)
        return std::nullopt;
    layout.frame({tk::test::move_to(*toggle), tk::test::press(*toggle)});
    layout.frame({tk::test::release(*toggle)});
    layout.frame();
    const auto px = [](tk::Vec2 v) {
        return std::pair<int, int>{static_cast<int>(v.x), static_cast<int>(v.y)};
    };
    const auto field = centre(tk::Role::TextInput, "Search", library);
    if (!field)
        return std::nullopt;
    return PageControls{px(*dynamics), px(*toggle), px(*field)};
}

// The child window's picture once it has stopped changing: four grabs a quarter of a second apart
// are the same. One quiet quarter is not enough where a frame is slow (a sanitized build on a
// loaded machine): a fade still running can simply have had no new frame presented yet.
std::vector<std::uint8_t> still_picture(XHost& host, xcb_window_t child) {
    std::vector<std::uint8_t> last = host.grab(child, 1080, 680);
    std::vector<std::uint8_t> now;
    int quiet = 0;
    (void)eventually([&] {
        std::this_thread::sleep_for(250ms);
        now = host.grab(child, 1080, 680);
        quiet = now == last ? quiet + 1 : 0;
        last = now;
        return quiet >= 3;
    });
    return now;
}

// Pixels of `region` that differ between two pictures of the same size by more than the
// rounding of a tile drawn again (a step or two of a channel).
std::size_t differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                      tk::Rect region) {
    std::size_t n = 0;
    for (int y = static_cast<int>(region.min.y); y < static_cast<int>(region.max.y); ++y)
        for (int x = static_cast<int>(region.min.x); x < static_cast<int>(region.max.x); ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * 1080 + x) * 4;
            for (std::size_t c = 0; c < 3; ++c)
                if (std::abs(int{a[at + c]} - int{b[at + c]}) > 8) {
                    ++n;
                    break;
                }
        }
    return n;
}

// The whole interface in the editor, as a user goes through it in a host's window: the analysis
// plot over the controls' overview, the controls' Dynamics page, and the preset library searched.
// Each page is a picture for people (editor-page-*.png); each step must change the part of the
// window it is about and leave the title bar where it was.
TEST_F(EditorWindow, TheEditorShowsThePagesOfTheInterface) {
    const tk::Rect controls{{220, 460}, {900, 660}};
    const tk::Rect library{{0, 44}, {220, 660}};
    const auto at = page_controls(controls, library);
    ASSERT_TRUE(at.has_value()) << "no Dynamics tab, Search toggle or search field in the "
                                   "host-mode interface";
    XHost host;
    t::ComponentHandler handler;
    ViewHost h;
    xcb_window_t parent = 0;
    xcb_window_t child = 0;
    ASSERT_NO_FATAL_FAILURE(attach_with_handler(host, h, handler, parent, child));
    const auto save = [&](const std::string& name, const std::vector<std::uint8_t>& picture) {
        EXPECT_TRUE(
            tk::write_png(picture_dir() / ("editor-page-" + name + ".png"), 1080, 680, picture)
                .has_value());
    };
    const auto click = [&](std::pair<int, int> p) {
        host.send_input(child, XCB_MOTION_NOTIFY, 0, p.first, p.second);
        host.send_input(child, XCB_BUTTON_PRESS, 1, p.first, p.second);
        host.send_input(child, XCB_BUTTON_RELEASE, 1, p.first, p.second);
    };
    const tk::Rect title{{0, 0}, {1080, 44}};
    // A page that input brought up: once `changed` differs from `before` by more than `least`
    // pixels, the pointer goes to rest on the status bar, where nothing shows a hover, before the
    // picture; the title bar and `kept` must be as they were.
    const auto page = [&](const std::string& name, const std::vector<std::uint8_t>& before,
                          tk::Rect changed, std::size_t least, tk::Rect kept,
                          const char* unchanged_message) {
        std::vector<std::uint8_t> now;
        EXPECT_TRUE(eventually([&] {
            now = still_picture(host, child);
            return differing(before, now, changed) > least;
        })) << unchanged_message;
        host.send_input(child, XCB_MOTION_NOTIFY, 0, 600, 670);
        now = still_picture(host, child);
        save(name, now);
        EXPECT_EQ(differing(before, now, title), 0u) << name;
        EXPECT_EQ(differing(before, now, kept), 0u) << name;
        return now;
    };

    const std::vector<std::uint8_t> plot = still_picture(host, child);
    save("plot", plot);

    click(at->dynamics);
    const std::vector<std::uint8_t> dynamics =
        page("dynamics", plot, controls, 2000, library,
             "the controls did not change to the Dynamics page");

    // The field shows a frame after the toggle's click; only then does a click reach it.
    click(at->search_toggle);
    const tk::Rect header{{0, 80}, {220, 110}};
    EXPECT_TRUE(eventually([&] {
        return differing(dynamics, still_picture(host, child), header) > 200;
    })) << "the Search toggle showed no search field";
    click(at->search_field);
    (void)still_picture(host, child);
    const auto [fx, fy] = at->search_field;
    for (const char c : std::string("tape")) {
        const std::uint8_t key = host.keycode_of(static_cast<xcb_keysym_t>(c));
        ASSERT_NE(key, 0);
        host.send_input(child, XCB_KEY_PRESS, key, fx, fy);
        host.send_input(child, XCB_KEY_RELEASE, key, fx, fy);
    }
    // The list narrows to what matches: the rows below the header are mostly empty panel now.
    const tk::Rect list{{0, 200}, {220, 660}};
    (void)page("library", dynamics, list, 4000, controls,
               "the library's list did not narrow for the search");
    EXPECT_EQ(h.vt().removed(h.p()), v::kResultOk);
    host.destroy(parent);
}

// After a click on a dial the editor's window has the keyboard, and the keys the editor does not
// use go on to the host's window, as the server would have delivered them there: Space (a host's
// play and stop) and Ctrl+S, with their modifiers, pressed and released in the order typed. The
// editor's own Shift+B (Bypass) stays in the editor, and so does everything typed into the search
// field, a Space included. Keys are typed through XTest, as a keyboard types them.
TEST_F(EditorWindow, KeysTheEditorDoesNotUseGoOnToTheHost) {
    std::string dial;
    const auto centre = dial_centre(dial);
    ASSERT_TRUE(centre.has_value()) << "no dial in the host-mode interface";
    const auto at = page_controls({{220, 460}, {900, 660}}, {{0, 44}, {220, 660}});
    ASSERT_TRUE(at.has_value()) << "no Search toggle or search field in the host-mode interface";
    XHost host;
    t::ComponentHandler handler;
    ViewHost h;
    xcb_window_t parent = 0;
    xcb_window_t child = 0;
    ASSERT_NO_FATAL_FAILURE(attach_with_handler(host, h, handler, parent, child));
    host.listen_for_keys(parent);
    const auto click = [&](std::pair<int, int> p) {
        host.send_input(child, XCB_MOTION_NOTIFY, 0, p.first, p.second);
        host.send_input(child, XCB_BUTTON_PRESS, 1, p.first, p.second);
        host.send_input(child, XCB_BUTTON_RELEASE, 1, p.first, p.second);
    };

    const std::vector<std::uint8_t> before = still_picture(host, child);
    click(at->search_toggle);
    EXPECT_TRUE(eventually([&] {
        return differing(before, still_picture(host, child), {{0, 80}, {220, 110}}) > 200;
    })) << "the Search toggle showed no search field";
    click(at->search_field);
    const std::vector<std::uint8_t> empty_field = still_picture(host, child);
    ASSERT_EQ(host.focus(), child) << "a click in the editor left it without the keyboard";
    ASSERT_TRUE(xdotool("type --delay 20 'ta pe'"));
    EXPECT_TRUE(eventually([&] {
        return differing(empty_field, still_picture(host, child), {{0, 80}, {220, 110}}) > 20;
    })) << "the typing did not reach the search field";
    EXPECT_TRUE(host.keys_received().empty())
        << "keys typed into the search field reached the host";

    click(*centre);
    (void)still_picture(host, child);
    ASSERT_EQ(host.focus(), child);
    ASSERT_TRUE(xdotool("key space ctrl+s shift+b"));
    const std::uint8_t space = host.keycode_of(' ');
    const std::uint8_t ctrl = host.keycode_of(0xFFE3);
    const std::uint8_t s = host.keycode_of('s');
    const std::uint8_t shift = host.keycode_of(0xFFE1);
    ASSERT_TRUE(space != 0 && ctrl != 0 && s != 0 && shift != 0);
    struct Heard {
        std::uint8_t keycode;
        bool pressed;
        bool ctrl_held;
        bool operator==(const Heard&) const = default;
    };
    // As xdotool types them: a combination's keys are let go in the order they were pressed.
    const std::vector<Heard> expected{
        {space, true, false}, {space, false, false}, {ctrl, true, false},  {s, true, true},
        {ctrl, false, true},  {s, false, false},     {shift, true, false}, {shift, false, false}};
    std::vector<Heard> heard;
    EXPECT_TRUE(eventually([&] {
        for (const xcb_key_press_event_t& k : host.keys_received()) {
            EXPECT_EQ(k.event, parent);
            EXPECT_NE(k.response_type & 0x80, 0) << "a key the server did not mark as sent";
            heard.push_back({k.detail, (k.response_type & 0x7F) == XCB_KEY_PRESS,
                             (k.state & XCB_MOD_MASK_CONTROL) != 0});
        }
        return heard.size() >= expected.size();
    })) << heard.size()
        << " key events reached the host";
    // Shift+B's B stayed in the editor: the bypass is on.
    void* timer = h.run_loop.timers[0].first;
    EXPECT_TRUE(eventually([&] {
        t::vt<v::ITimerHandlerVtbl>(timer).onTimer(timer);
        return h.plug.get(38) == 1.0;
    })) << "Shift+B did not reach the editor";
    (void)still_picture(host, child);
    for (const xcb_key_press_event_t& k : host.keys_received())
        heard.push_back({k.detail, (k.response_type & 0x7F) == XCB_KEY_PRESS,
                         (k.state & XCB_MOD_MASK_CONTROL) != 0});
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(h.vt().removed(h.p()), v::kResultOk);
    host.destroy(parent);
}

}  // namespace
}  // namespace dizirev::plugin::editor
