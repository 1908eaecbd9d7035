// Index:
// [SECTION] The toolkit lock and context state
// [SECTION] Construction and ImGui set-up
// [SECTION] Mirroring the kit's input into ImGuiIO
// [SECTION] Projecting the style onto ImGui's
// [SECTION] One frame: passes, conversion, outputs

#include "kit/tk/context.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <mutex>

#include "kit/tk/draw_data.hpp"
#include "kit/tk/imgui_sink.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::tk {

// [SECTION] The toolkit lock and context state

namespace {

// ImGui's current context is one process-wide global; every frame of every window runs under this
// lock with its own context made current.
std::mutex& toolkit_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

struct Context::Impl {
    std::shared_ptr<const Clock> clock;
    ImGuiContext* imgui = nullptr;
    Memory memory;
    TextureManager textures;
    RepaintScheduler repaint;
    Focus focus;
    A11yTree a11y;
    Passes passes;
    StyleRef dark_style = std::make_shared<const Style>(Style::defaults(true));
    StyleRef light_style = std::make_shared<const Style>(Style::defaults(false));
    bool dark_mode = true;
    FontRegistry fonts;
    FrameInput input;
    InputState state;
    ViewportInfo viewport;
    PlatformOutput platform;
    Rect available;
    std::vector<Id> modals;                 // shown in the previous pass
    std::vector<Id> modals_now;             // being shown in this pass
    std::vector<LayerInfo> layers;          // shown in the previous pass, in paint order of noting
    std::vector<LayerInfo> layers_now;      // being shown in this pass
    std::unique_ptr<ImGuiSink> foreground;  // made on first use in a pass
    double now_s = 0.0;
    double last_frame_s = -1.0;
    std::uint64_t frame = 0;
    std::uint64_t passes_run = 0;
    bool atlas_uploaded = false;
    std::function<std::string()> clipboard_source;
    std::string clipboard_buffer;  // ImGui reads the pasted text from here
    bool clipboard_available = false;
    // Text no widget took in a frame whose focus moved, for the widget that has it now.
    std::vector<Event> carried_text;

    explicit Impl(std::shared_ptr<const Clock> c, FontFiles f)
        : clock(std::move(c)), fonts(std::move(f)) {}
};

// [SECTION] Construction and ImGui set-up

namespace {

const char* get_clipboard(void* user) {
    auto* impl = static_cast<Context::Impl*>(user);
    impl->clipboard_buffer =
        impl->fonts.wide_chars().to_editor(impl->clipboard_source ? impl->clipboard_source() : "");
    return impl->clipboard_buffer.c_str();
}

void set_clipboard(void* user, const char* text) {
    auto* impl = static_cast<Context::Impl*>(user);
    impl->platform.copied_text = impl->fonts.wide_chars().from_editor(text);
}

void upload_atlas(Context::Impl& impl) {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    unsigned char* alpha = nullptr;
    int w = 0;
    int h = 0;
    atlas.GetTexDataAsAlpha8(&alpha, &w, &h);
    renderer::ImageDelta image;
    image.width = static_cast<std::uint64_t>(w);
    image.height = static_cast<std::uint64_t>(h);
    image.pixels.resize(image.width * image.height);
    // White glyph coverage, premultiplied: (a, a, a, a).
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = {alpha[i], alpha[i], alpha[i], alpha[i]};
    impl.textures.set_managed(0, std::move(image), renderer::kLinearClamp);
    atlas.SetTexID(texture_to_imgui(renderer::TextureId{renderer::TextureKind::Managed, 0}));
    atlas.ClearTexData();
}

}  // namespace

Context::Context(std::shared_ptr<const Clock> clock, FontFiles fonts)
    : impl_(std::make_unique<Impl>(std::move(clock), std::move(fonts))) {
    std::lock_guard guard(toolkit_lock());
    ImGuiContext* previous = ImGui::GetCurrentContext();
    impl_->imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(impl_->imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // persisted state goes through the kit's memory
    io.LogFilename = nullptr;
    io.ConfigFlags = ImGuiConfigFlags_NoMouseCursorChange;  // keyboard navigation stays off
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    io.ConfigInputTextCursorBlink = false;  // a blinking caret would need a frame every 0.4 s
    io.ConfigWindowsMoveFromTitleBarOnly = true;
    io.MouseDragThreshold = kDragThreshold;
    io.ClipboardUserData = impl_.get();
    io.GetClipboardTextFn = get_clipboard;
    io.SetClipboardTextFn = set_clipboard;
    // Keys map one to one onto our `Key` values; Tab and Escape are never mirrored (the kit owns
    // them), so their entries point at a slot that is never down.
    constexpr int kNever = 511;
    io.KeyMap[ImGuiKey_Tab] = kNever;
    io.KeyMap[ImGuiKey_LeftArrow] = static_cast<int>(Key::ArrowLeft);
    io.KeyMap[ImGuiKey_RightArrow] = static_cast<int>(Key::ArrowRight);
    io.KeyMap[ImGuiKey_UpArrow] = static_cast<int>(Key::ArrowUp);
    io.KeyMap[ImGuiKey_DownArrow] = static_cast<int>(Key::ArrowDown);
    io.KeyMap[ImGuiKey_PageUp] = static_cast<int>(Key::PageUp);
    io.KeyMap[ImGuiKey_PageDown] = static_cast<int>(Key::PageDown);
    io.KeyMap[ImGuiKey_Home] = static_cast<int>(Key::Home);
    io.KeyMap[ImGuiKey_End] = static_cast<int>(Key::End);
    io.KeyMap[ImGuiKey_Insert] = static_cast<int>(Key::Insert);
    io.KeyMap[ImGuiKey_Delete] = static_cast<int>(Key::Delete);
    io.KeyMap[ImGuiKey_Backspace] = static_cast<int>(Key::Backspace);
    io.KeyMap[ImGuiKey_Space] = static_cast<int>(Key::Space);
    io.KeyMap[ImGuiKey_Enter] = static_cast<int>(Key::Enter);
    io.KeyMap[ImGuiKey_Escape] = kNever;
    io.KeyMap[ImGuiKey_KeyPadEnter] = static_cast<int>(Key::Enter);
    io.KeyMap[ImGuiKey_A] = static_cast<int>(Key::A);
    io.KeyMap[ImGuiKey_C] = static_cast<int>(Key::C);
    io.KeyMap[ImGuiKey_V] = static_cast<int>(Key::V);
    io.KeyMap[ImGuiKey_X] = static_cast<int>(Key::X);
    io.KeyMap[ImGuiKey_Y] = static_cast<int>(Key::Y);
    io.KeyMap[ImGuiKey_Z] = static_cast<int>(Key::Z);
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowPadding = {0, 0};
    style.WindowBorderSize = 0.0f;
    style.WindowRounding = 0.0f;
    style.ChildBorderSize = 0.0f;
    style.FramePadding = {6.0f, 4.0f};
    style.FrameRounding = 4.0f;
    style.ScrollbarSize = 8.0f;
    style.ScrollbarRounding = 4.0f;
    style.AntiAliasedLinesUseTex = false;  // the software renderer samples no line texture
    ImGui::SetCurrentContext(previous);
}

Context::~Context() {
    std::lock_guard guard(toolkit_lock());
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::DestroyContext(impl_->imgui);
    if (previous != impl_->imgui)
        ImGui::SetCurrentContext(previous);
}

Memory& Context::memory() {
    return impl_->memory;
}
TextureManager& Context::textures() {
    return impl_->textures;
}
RepaintScheduler& Context::repaint_scheduler() {
    return impl_->repaint;
}
Focus& Context::focus() {
    return impl_->focus;
}
A11yTree& Context::a11y() {
    return impl_->a11y;
}
Passes& Context::passes() {
    return impl_->passes;
}
FontRegistry& Context::fonts() {
    return impl_->fonts;
}
FrameInput& Context::input() {
    return impl_->input;
}
const InputState& Context::input_state() const {
    return impl_->state;
}
const ViewportInfo& Context::viewport() const {
    return impl_->viewport;
}
PlatformOutput& Context::platform() {
    return impl_->platform;
}
WideChars& Context::wide_chars() {
    return impl_->fonts.wide_chars();
}
const StyleRef& Context::style() const {
    return style_for(impl_->dark_mode);
}
const StyleRef& Context::style_for(bool dark) const {
    return dark ? impl_->dark_style : impl_->light_style;
}
bool Context::dark_mode() const {
    return impl_->dark_mode;
}
void Context::set_dark_mode(bool dark) {
    impl_->dark_mode = dark;
}
void Context::set_style_for(bool dark, StyleRef style) {
    if (style != nullptr)
        (dark ? impl_->dark_style : impl_->light_style) = std::move(style);
}

double Context::time_s() const {
    return impl_->now_s;
}
double Context::clock_now_s() const {
    return impl_->clock->now_s();
}
std::uint64_t Context::frame_number() const {
    return impl_->frame;
}
std::uint64_t Context::pass_number() const {
    return impl_->passes_run;
}
void Context::request_repaint() {
    impl_->repaint.request_repaint(impl_->now_s);
}
void Context::request_repaint_after(double delay_s) {
    impl_->repaint.request_repaint_after(impl_->now_s, delay_s);
}
void Context::set_clipboard_source(std::function<std::string()> source) {
    impl_->clipboard_source = std::move(source);
}
void Context::set_clipboard_available(bool available) {
    impl_->clipboard_available = available;
}
bool Context::clipboard_available() const {
    return impl_->clipboard_available;
}
bool Context::copy_text(std::string_view text) {
    if (!impl_->clipboard_available || text.empty())
        return false;
    impl_->platform.copied_text = std::string(text);
    return true;
}
Rect& Context::available_rect() {
    return impl_->available;
}
void Context::note_modal(Id id) {
    impl_->modals_now.push_back(id);
}
const std::vector<Id>& Context::modal_stack() const {
    return impl_->modals;
}
std::optional<Id> Context::top_modal() const {
    if (impl_->modals.empty())
        return std::nullopt;
    return impl_->modals.back();
}

Painter Context::foreground_painter() {
    if (!impl_->foreground)
        impl_->foreground =
            std::make_unique<ImGuiSink>(ImGui::GetForegroundDrawList(), impl_->fonts);
    return Painter(*impl_->foreground,
                   Rect::from_min_size({0, 0}, impl_->viewport.screen_rect.size()));
}

void Context::note_layer(LayerInfo layer) {
    impl_->layers_now.push_back(layer);
}

std::optional<LayerInfo> Context::layer_at(Vec2 pos) const {
    const Rect screen = Rect::from_min_size({0, 0}, impl_->viewport.screen_rect.size());
    if (!screen.contains(pos))
        return std::nullopt;
    // Higher kinds lie above lower ones; within a kind, a region noted later lies above.
    const LayerInfo* top = nullptr;
    for (const LayerInfo& l : impl_->layers)
        if (l.rect.contains(pos) && (top == nullptr || l.kind >= top->kind))
            top = &l;
    if (top == nullptr)
        return LayerInfo{kRootLayerId, Layer::Background, screen};
    return *top;
}

bool Context::wants_pointer() const {
    const ImGuiContext& g = *impl_->imgui;
    return g.HoveredId != 0 || g.HoveredIdPreviousFrame != 0 || g.ActiveId != 0;
}

// [SECTION] Mirroring the kit's input into ImGuiIO

namespace {

void mirror_input(Context::Impl& impl, const std::vector<Event>& events, bool first_pass) {
    ImGuiIO& io = ImGui::GetIO();
    const InputState& s = impl.state;
    io.MousePos = s.pointer_present ? ImVec2(s.pointer.x, s.pointer.y) : ImVec2(-FLT_MAX, -FLT_MAX);
    for (int b = 0; b < kPointerButtons; ++b)
        io.MouseDown[b] = s.buttons_down[b];
    for (int k = 0; k < static_cast<int>(Key::Count); ++k)
        io.KeysDown[k] =
            s.keys_down[k] && k != static_cast<int>(Key::Tab) && k != static_cast<int>(Key::Escape);
    io.KeyCtrl = s.modifiers.ctrl || s.modifiers.command;
    io.KeyShift = s.modifiers.shift;
    io.KeyAlt = s.modifiers.alt;
    io.KeySuper = false;
    io.MouseWheel = 0.0f;
    io.MouseWheelH = 0.0f;
    if (!first_pass)
        return;
    // Scroll steps: ImGui scrolls by about five lines per unit; our wheel is in points.
    io.MouseWheel = s.wheel.y / 20.0f;
    io.MouseWheelH = -s.wheel.x / 20.0f;
    for (const Event& e : events) {
        if (const auto* t = std::get_if<event::Text>(&e))
            io.AddInputCharactersUTF8(impl.fonts.wide_chars().to_editor(t->text).c_str());
        else if (const auto* f = std::get_if<event::WindowFocus>(&e))
            io.AddFocusEvent(f->focused);
    }
}

}  // namespace

// [SECTION] Projecting the style onto ImGui's

namespace {

ImVec4 imgui_color(Color32 c) {
    const StraightColor s = c.to_straight();
    return {s.r / 255.0f, s.g / 255.0f, s.b / 255.0f, s.a / 255.0f};
}

// The fields ImGui has of our style; its own widgets (text fields, scroll bars) then match.
void project_style(const Style& s) {
    ImGuiStyle& im = ImGui::GetStyle();
    im.ItemSpacing = {s.item_spacing.x, s.item_spacing.y};
    im.FramePadding = {s.button_padding.x, s.button_padding.y};
    im.FrameRounding = s.inactive.corner_radius;
    im.WindowRounding = s.window_radius.nw;
    im.PopupRounding = s.menu_radius.nw;
    im.ScrollbarRounding = s.scroll.bar_width * 0.5f;
    im.ScrollbarSize = s.scroll.floating ? s.scroll.floating_allocated_width : s.scroll.bar_width;
    im.GrabMinSize = s.scroll.handle_min_length;
    im.DisabledAlpha = s.disabled_alpha;
    im.WindowBorderSize = s.window_stroke.width;
    im.Colors[ImGuiCol_Text] = imgui_color(s.text_color());
    im.Colors[ImGuiCol_TextDisabled] = imgui_color(s.weak_text_color());
    im.Colors[ImGuiCol_WindowBg] = imgui_color(s.panel_fill);
    im.Colors[ImGuiCol_PopupBg] = imgui_color(s.window_fill);
    im.Colors[ImGuiCol_Border] = imgui_color(s.window_stroke.color);
    im.Colors[ImGuiCol_FrameBg] = imgui_color(s.text_edit_bg);
    im.Colors[ImGuiCol_FrameBgHovered] = imgui_color(s.hovered.bg_fill);
    im.Colors[ImGuiCol_FrameBgActive] = imgui_color(s.active.bg_fill);
    im.Colors[ImGuiCol_ScrollbarBg] = imgui_color(s.extreme_bg);
    im.Colors[ImGuiCol_ScrollbarGrab] = imgui_color(s.inactive.bg_fill);
    im.Colors[ImGuiCol_ScrollbarGrabHovered] = imgui_color(s.hovered.bg_fill);
    im.Colors[ImGuiCol_ScrollbarGrabActive] = imgui_color(s.active.bg_fill);
    im.Colors[ImGuiCol_TextSelectedBg] = imgui_color(s.selection_fill.gamma_multiply(0.5f));
    im.Colors[ImGuiCol_ModalWindowDimBg] = imgui_color(s.backdrop);
}

}  // namespace

// [SECTION] One frame: passes, conversion, outputs

namespace {

std::vector<std::uint32_t> unused_key_presses(const FrameInput& input) {
    std::vector<std::uint32_t> unused;
    input.for_each_unconsumed([&](std::size_t, const Event& e) {
        if (const auto* k = std::get_if<event::Key>(&e);
            k != nullptr && k->pressed && k->origin != 0)
            unused.push_back(k->origin);
    });
    return unused;
}

}  // namespace

FullOutput Context::run(std::vector<Event> events, const ViewportInfo& viewport,
                        const std::function<void(Ui&)>& build) {
    std::lock_guard guard(toolkit_lock());
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(impl_->imgui);
    Impl& im = *impl_;
    im.viewport = viewport;
    im.now_s = im.clock->now_s();
    im.repaint.begin_frame(im.now_s);
    ++im.frame;
    if (!im.carried_text.empty()) {
        events.insert(events.begin(), std::make_move_iterator(im.carried_text.begin()),
                      std::make_move_iterator(im.carried_text.end()));
        im.carried_text.clear();
    }
    im.state.apply(events);
    // A press, key, text or drop is decided part-way through the pass that reads it, so what was
    // drawn before that point still shows the old state (a button that opens a sheet is drawn
    // after the sheet layer was laid out). One more frame shows the consequence; a pointer that
    // only moves needs none.
    const bool decisive_input = std::ranges::any_of(
        events, [](const Event& e) { return !std::holds_alternative<event::PointerMoved>(e); });
    ImGuiIO& io = ImGui::GetIO();
    const float ppp = viewport.pixels_per_point() > 0.0f ? viewport.pixels_per_point() : 1.0f;

    FullOutput out;
    std::vector<std::uint32_t> unused_keys;
    std::optional<Id> focus_at_start;
    FrameInput first_pass_input;
    for (int pass = 0; pass < Passes::kMaxPasses; ++pass) {
        im.passes.begin_pass(pass);
        ++im.passes_run;
        im.a11y.clear();
        im.focus.begin_pass();
        // A copy is made by input, which only the first pass sees: it survives a discarded pass.
        std::string copied = pass == 0 ? std::string() : std::move(im.platform.copied_text);
        im.platform = {};
        im.platform.copied_text = std::move(copied);
        im.input = pass == 0 ? FrameInput(events) : FrameInput();
        if (pass == 0) {
            im.focus.begin_frame(im.input, im.state.window_focused);
            focus_at_start = im.focus.focused();
        }
        if (im.fonts.rebuild(*io.Fonts, ppp) || !im.atlas_uploaded) {
            upload_atlas(im);
            im.atlas_uploaded = true;
        }
        io.DisplaySize = {viewport.screen_rect.width(), viewport.screen_rect.height()};
        io.DisplayFramebufferScale = {ppp, ppp};
        // ImGui needs a positive step; a repeated pass moves time by a negligible amount.
        const double dt = im.last_frame_s < 0.0 ? 1.0 / 60.0 : im.now_s - im.last_frame_s;
        io.DeltaTime = pass == 0 ? static_cast<float>(std::clamp(dt, 1e-4, 1.0)) : 1e-6f;
        mirror_input(im, events, pass == 0);
        im.available = Rect::from_min_size({0, 0}, viewport.screen_rect.size());
        im.modals_now.clear();
        im.layers_now.clear();
        im.foreground.reset();

        project_style(*(im.dark_mode ? im.dark_style : im.light_style));
        ImGui::NewFrame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("##tk-root", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                         ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoScrollWithMouse);
        ImGui::BringWindowToDisplayBack(ImGui::GetCurrentWindow());
        {
            ImGuiSink sink(ImGui::GetWindowDrawList(), im.fonts);
            Ui root(*this, sink, im.available, Id::of("root"));
            build(root);
        }
        // Only the first pass reads the input: what it left is what the frame left.
        if (pass == 0)
            unused_keys = unused_key_presses(im.input);
        ImGui::End();
        im.foreground.reset();
        ImGui::Render();
        // A character the atlas lacks drew as the missing-glyph mark: the pass is run again on an
        // atlas that has it, so that no frame shows the mark where the font has the glyph.
        if (im.fonts.has_unbaked_glyphs())
            im.passes.request_discard("glyphs not yet baked");
        const bool last = !im.passes.will_discard();
        im.focus.end_pass(last);
        im.modals = im.modals_now;
        im.layers = im.layers_now;
        out.passes = pass + 1;
        if (pass == 0)
            first_pass_input = im.input;
        if (last)
            break;
    }

    // Text typed in a frame that moved the focus and that nothing took (a prompt that opened and
    // gave its field the focus after the field was drawn, or in a pass that was discarded) goes to
    // the widget that holds the focus now, in the next frame, before what is typed next.
    if (im.focus.focused() && im.focus.focused() != focus_at_start) {
        first_pass_input.for_each_unconsumed([&](std::size_t, const Event& e) {
            if (std::holds_alternative<event::Text>(e))
                im.carried_text.push_back(e);
        });
    }

    // Cursor shape ImGui wants (text fields), unless a kit widget chose one.
    if (im.platform.cursor == CursorIcon::Default) {
        switch (ImGui::GetMouseCursor()) {
            case ImGuiMouseCursor_TextInput:
                im.platform.cursor = CursorIcon::Text;
                break;
            case ImGuiMouseCursor_Hand:
                im.platform.cursor = CursorIcon::PointingHand;
                break;
            case ImGuiMouseCursor_ResizeNS:
                im.platform.cursor = CursorIcon::ResizeVertical;
                break;
            case ImGuiMouseCursor_ResizeEW:
                im.platform.cursor = CursorIcon::ResizeHorizontal;
                break;
            default:
                break;
        }
    }
    if (io.WantTextInput)
        im.platform.ime_allowed = true;

    out.frame.pixels_per_point = ppp;
    append_draw_data(*ImGui::GetDrawData(), out.frame.primitives);
    // A size or glyph noted during the frame is baked before the next one, which must follow.
    if (im.fonts.needs_rebuild() || decisive_input || im.focus.wants_next_frame() ||
        !im.carried_text.empty())
        im.repaint.request_repaint(im.now_s);
    out.frame.textures_delta = im.textures.take_delta();
    out.platform = std::move(im.platform);
    out.platform.unused_keys = std::move(unused_keys);
    im.platform = {};
    out.repaint_after_s = im.repaint.wait_s(im.now_s);
    im.last_frame_s = im.now_s;
    ImGui::SetCurrentContext(previous == im.imgui ? im.imgui : previous);
    return out;
}

}  // namespace dizirev::tk
