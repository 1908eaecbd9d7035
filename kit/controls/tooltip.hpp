// A hover tooltip attached to a widget's response: shown at the pointer once the widget has been
// hovered for the style's tooltip delay, hidden as soon as the pointer leaves. The hover start is
// kept in the toolkit's temporary memory under the response id salted with "tooltip"; while the
// delay runs a repaint is requested for its end. Called on the interface thread.
#pragma once

#include <string_view>

#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

// Shows `text` as the tooltip of `response` (nothing for an empty text).
void hover_tooltip(tk::Ui& ui, const tk::Response& response, std::string_view text);

}  // namespace dizirev::kit
