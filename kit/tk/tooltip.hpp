// Hover tooltips: the tooltip of a widget appears once the pointer has rested on it for the style's
// tooltip delay, and goes when the pointer leaves. The hover start is kept in the context's
// temporary memory under the widget's id salted with "tooltip-hover"; while the delay runs, a frame
// is requested for the moment it ends. Used on the frame thread inside `Context::run`.
#pragma once

#include <functional>

#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::tk {

// Shows `fill` in a tooltip at the pointer when `response` has been hovered for the delay of
// `ui`'s style; true when the tooltip was shown this pass.
bool hover_tooltip(Ui& ui, const Response& response, const std::function<void(Ui&)>& fill);

}  // namespace dizirev::tk
