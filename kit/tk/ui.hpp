// Layout scopes and the basic widgets. A `Ui` is a region of the window being laid out: a maximum
// rectangle, a cursor, a direction (top-down, left-to-right, right-to-left), spacing, width limits,
// wrapping rows, enabled state, opacity and scoped tags, plus the id that salts its widgets' ids.
// Child scopes inherit all of it; a scope's used rectangle is allocated in its parent when it ends.
//
// Scopes come in one form: a function taking the child `Ui&`, run at once (`horizontal`,
// `vertical`, `right_to_left`, `horizontal_wrapped`, `scope`, `frame`, `scroll_area`). The rule:
// a child allocates nothing in its parent until it returns, then exactly its used rectangle.
//
// Every widget goes through the same steps: id, rect, `add_item`, `interact` (behaviour, which
// reads input, focus and memory and returns a `Response`), paint (reads only the response), and
// an a11y node. A Ui is used on the frame thread inside `Context::run`.
#pragma once

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kit/tk/a11y.hpp"
#include "kit/tk/context.hpp"
#include "kit/tk/painter.hpp"
#include "kit/tk/response.hpp"
#include "kit/tk/style.hpp"

namespace dizirev::tk {

enum class Direction { TopDown, LeftToRight, RightToLeft };

struct PaintSlot {
    std::size_t index = 0;
};

struct Layout {
    Direction direction = Direction::TopDown;
    bool wrap = false;        // left-to-right rows that wrap at the right edge
    float cross_size = 0.0f;  // >0: items centred across the direction within this size
};

// The toolkit's default colours for its own widgets (the kit's palettes replace them).
struct Visuals {
    Color32 text, weak_text, window_fill, panel_fill, widget_fill, widget_hover, widget_active,
        accent, stroke, field_fill, backdrop, focus;
    static Visuals dark();
    static Visuals light();
    // The colours a style gives the toolkit's widgets.
    static Visuals from_style(const Style& style);
};

// Margins, fill, stroke and radii around a scope's content.
struct Frame {
    Vec2 inner_margin{8.0f, 8.0f};
    Color32 fill;
    Stroke stroke{0.0f, {}};
    CornerRadii radii;
};

class Ui {
  public:
    // For the context and areas: a scope over `max_rect` painting into `sink`.
    Ui(Context& ctx, PaintSink& sink, Rect max_rect, Id id, Layout layout = {});

    // [SECTION] Context
    Context& ctx() { return *ctx_; }
    Memory& memory() { return ctx_->memory(); }
    FrameInput& input() { return ctx_->input(); }
    A11yTree& a11y() { return ctx_->a11y(); }
    Focus& focus() { return ctx_->focus(); }
    FontRegistry& fonts() { return ctx_->fonts(); }
    [[nodiscard]] Painter painter() const { return Painter(*sink_, clip_, opacity_); }
    // A place in the paint order for shapes painted later (kit/tk/painter.hpp, "Reserved paint
    // slots"): `fill_slot` runs `paint` with this scope's painter and puts its shapes at the
    // reserved place, under what was painted since. Fill every slot before the scope ends.
    [[nodiscard]] PaintSlot reserve_slot() { return PaintSlot{sink_->reserve_slot()}; }
    template <class F>
    void fill_slot(PaintSlot slot, F&& paint) {
        sink_->begin_slot(slot.index);
        std::forward<F>(paint)(painter());
        sink_->end_slot(slot.index);
    }
    PaintSink& sink() { return *sink_; }
    [[nodiscard]] const Visuals& visuals() const { return visuals_; }
    void set_visuals(const Visuals& v) { visuals_ = v; }
    // The style this scope draws with (the context's when the scope was made); setting it also
    // sets the visuals from it. Children inherit it.
    [[nodiscard]] const StyleRef& style() const { return style_; }
    void set_style(StyleRef style);

    // [SECTION] Ids
    [[nodiscard]] Id id() const { return id_; }
    [[nodiscard]] Id id(std::string_view salt) const { return id_.with(salt); }
    [[nodiscard]] Id id(std::uint64_t salt) const { return id_.with(salt); }
    // The id of the region (layer) this scope paints on: the area's id, or `kRootLayerId` for the
    // window's content. Child scopes and scroll areas keep their parent's.
    [[nodiscard]] Id layer() const { return layer_; }

    // [SECTION] Layout
    [[nodiscard]] Rect max_rect() const { return max_rect_; }
    // The rectangle used so far (empty at a point at the start).
    [[nodiscard]] Rect min_rect() const { return used_; }
    [[nodiscard]] Vec2 cursor() const { return cursor_; }
    [[nodiscard]] Vec2 available_size() const;
    [[nodiscard]] Layout layout() const { return layout_; }
    [[nodiscard]] Vec2 spacing() const { return spacing_; }
    void set_spacing(Vec2 s) { spacing_ = s; }
    void set_max_width(float w) {
        max_rect_.max.x = std::min(max_rect_.max.x, max_rect_.min.x + w);
    }
    void set_min_width(float w) { min_width_ = w; }
    void shrink_bottom(float by) { max_rect_.max.y -= by; }
    void set_clip(Rect clip) { clip_ = clip_.intersect(clip); }
    [[nodiscard]] Rect clip() const { return clip_; }

    [[nodiscard]] bool enabled() const { return enabled_; }
    void set_enabled(bool on) { enabled_ = enabled_ && on; }
    [[nodiscard]] float opacity() const { return opacity_; }
    void multiply_opacity(float f) { opacity_ *= f; }
    void set_tag(const std::string& key, std::string value) { tags_[key] = std::move(value); }
    [[nodiscard]] std::optional<std::string> tag(const std::string& key) const {
        const auto it = tags_.find(key);
        return it == tags_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }

    // Typed scope values: like tags, inherited by child scopes; a value of another type under the
    // key reads as absent.
    template <class T>
    void set_scope_value(const std::string& key, std::shared_ptr<const T> value) {
        values_[key] = std::move(value);
    }
    template <class T>
    [[nodiscard]] std::shared_ptr<const T> scope_value(const std::string& key) const {
        const auto it = values_.find(key);
        if (it == values_.end())
            return nullptr;
        const auto* v = std::any_cast<std::shared_ptr<const T>>(&it->second);
        return v != nullptr ? *v : nullptr;
    }

    // Takes the next `size` in the layout direction and returns its rectangle.
    Rect allocate(Vec2 size);
    // Marks an exact rectangle as used and moves the cursor past it.
    void allocate_rect(Rect rect);
    void space(float points);
    void new_row();

    // [SECTION] Interaction
    // Registers the item; false when it lies outside the clip (registered, not painted).
    bool add_item(Id id, Rect rect);
    Response interact(Id id, Rect rect, Sense sense, KeyFilter filter = {});

    // [SECTION] Scopes
    Ui child(Rect max_rect, Layout layout) const;
    // The same with its own id, which salts the ids of the widgets inside (split panes, where two
    // children would otherwise give their widgets the same ids).
    Ui child(Rect max_rect, Layout layout, Id id) const;
    template <class F>
    Rect scope(Layout layout, F&& fill) {
        Ui c = child(remaining_rect(), layout);
        fill(c);
        Rect used = c.finished_rect();
        allocate_rect(used);
        return used;
    }
    template <class F>
    Rect vertical(F&& fill) {
        return scope(Layout{Direction::TopDown}, std::forward<F>(fill));
    }
    template <class F>
    Rect horizontal(F&& fill, float cross_size = 0.0f) {
        return scope(Layout{Direction::LeftToRight, false, cross_size}, std::forward<F>(fill));
    }
    template <class F>
    Rect horizontal_wrapped(F&& fill) {
        return scope(Layout{Direction::LeftToRight, true}, std::forward<F>(fill));
    }
    // Right to left from the right edge of the space left.
    template <class F>
    Rect right_to_left(F&& fill, float cross_size = 0.0f) {
        return scope(Layout{Direction::RightToLeft, false, cross_size}, std::forward<F>(fill));
    }
    // A frame: fill and stroke behind the content, margins around it. The frame's size comes from
    // last frame's content (kept in memory under `id`); when it changed, the pass is discarded so
    // no frame is presented with a stale background.
    template <class F>
    Rect frame(Id id, const Frame& frame, F&& fill) {
        const Rect inner = begin_frame(id, frame);
        Ui c = child(inner, Layout{});
        fill(c);
        return end_frame(id, frame, inner, c.finished_rect());
    }
    // A vertical scroll area of at most `max_height`, shrinking to its content; the content height
    // of the previous frame sizes it.
    template <class F>
    Rect scroll_area(Id id, float max_height, F&& fill) {
        Ui c = begin_scroll(id, max_height);
        fill(c);
        return end_scroll(id, c);
    }

    // Inside a scroll area's content: scrolls the area so that `rect` is in view (no move when it
    // is already).
    void scroll_to_rect(Rect rect);

    // [SECTION] Widgets
    Response label(std::string_view text, FontId font = {}, std::optional<Color32> color = {});
    Response label_wrapped(std::string_view text, FontId font = {},
                           std::optional<Color32> color = {});
    Response label_elided(std::string_view text, float max_width, FontId font = {},
                          std::optional<Color32> color = {});
    Response button(std::string_view text, FontId font = {});
    Response checkbox(std::string_view text, bool& checked);
    Response text_edit(std::string_view label, std::string& text, std::string_view hint = {},
                       float width = 200.0f, bool password = false);
    void separator();

    // [Internal]
    [[nodiscard]] Rect finished_rect() const;
    [[nodiscard]] Rect remaining_rect() const;

  private:
    [[nodiscard]] Vec2 start_cursor() const;
    Rect begin_frame(Id id, const Frame& frame);
    Rect end_frame(Id id, const Frame& frame, Rect inner, Rect content);
    Ui begin_scroll(Id id, float max_height);
    Rect end_scroll(Id id, Ui& content);
    void paint_focus(const Response& r, CornerRadii radii);

    Context* ctx_;
    PaintSink* sink_;
    Rect max_rect_;
    Rect clip_;
    Id id_;
    Id layer_;
    Layout layout_;
    Vec2 spacing_{8.0f, 6.0f};
    Vec2 cursor_;
    Rect used_;
    float row_height_ = 0.0f;
    float min_width_ = 0.0f;
    bool enabled_ = true;
    float opacity_ = 1.0f;
    Visuals visuals_;
    StyleRef style_;
    std::map<std::string, std::string> tags_;
    std::map<std::string, std::any> values_;
    std::shared_ptr<PaintSink> owned_sink_;  // a scroll area's own window
};

}  // namespace dizirev::tk
