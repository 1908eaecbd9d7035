// Areas: floating regions on layers above the window's content. Each area is an undecorated ImGui
// window; the layer decides the paint order (background under middle under foreground under
// tooltip; later areas of a layer above earlier ones). A floating area is placed by an anchor and a
// pivot (0,0 top-left … 1,1 bottom-right) using its size from the previous frame; the first frame
// of a new area is a sizing pass, laid out invisibly and discarded.
//
// Modals form a stack: `show_modal` paints a backdrop over everything below it, which takes the
// pointer (widgets below are neither hovered nor clicked), and reports a click on the backdrop.
// The bottom edge panel takes a strip at the bottom of the window and shrinks what is left.
// Used on the frame thread inside `Context::run`.
#pragma once

#include <functional>
#include <optional>

#include "kit/tk/layer.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::tk {

struct AreaOptions {
    Layer layer = Layer::Middle;
    Vec2 anchor;          // points
    Vec2 pivot{0, 0};     // which point of the area sits on the anchor
    float max_width = 0;  // 0: up to the window's width
    bool interactable = true;
};

// Shows an area; returns its rectangle (this frame's content).
Rect show_area(Ui& parent, Id id, const AreaOptions& options, const std::function<void(Ui&)>& fill);

struct ModalResponse {
    Rect rect;
    bool backdrop_clicked = false;  // a click outside the modal's rectangle, on its backdrop
    bool is_top = false;            // the topmost modal (the one that gets keys)
    Response backdrop;              // the backdrop's own response (its id is its layer's id)
};

// A modal centred in the window, moved by `offset` (a sheet's shake and entrance slide), over a
// backdrop of `backdrop` colour; `paint_backdrop`, when given, paints more on the backdrop (over
// the whole screen, under the modal). The backdrop senses clicks only: it never takes keyboard
// focus.
ModalResponse show_modal(Ui& parent, Id id, Color32 backdrop, const std::function<void(Ui&)>& fill,
                         Vec2 offset = {},
                         const std::function<void(const Painter&, Rect)>& paint_backdrop = {});

// The size an area had when it was last laid out, or none before its first (sizing) pass.
[[nodiscard]] std::optional<Vec2> remembered_area_size(Context& ctx, Id id);

// A panel of `height` points along the bottom edge; `parent` loses that strip.
Rect bottom_panel(Ui& parent, Id id, float height, Color32 fill,
                  const std::function<void(Ui&)>& fill_content);

// A tooltip at the pointer, on the tooltip layer, kept inside the window; returns its rectangle.
Rect show_tooltip(Ui& parent, Id id, const std::function<void(Ui&)>& fill);
// Where a tooltip of `size` goes for the pointer at `pointer` in a window of `screen` size: below
// and right of the pointer, moved left where it would pass the right edge and above the pointer
// where it would pass the bottom edge; never beyond the left or top edge.
[[nodiscard]] Vec2 tooltip_position(Vec2 pointer, Vec2 size, Vec2 screen);

}  // namespace dizirev::tk
