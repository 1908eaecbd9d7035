// Ids for unnamed repeated scopes: a widget that keeps a frame's size (a band, a banner) but is
// given no id by its caller numbers its calls within the enclosing scope, per pass, so two of them
// side by side keep apart. The n-th call under the same scope id gets the same id in every pass
// as long as the calls come in the same order. Used on the frame thread inside `Context::run`.
#pragma once

#include <string_view>

#include "kit/tk/ui.hpp"

namespace dizirev::tk {

// `ui`'s id salted with `salt` and the number of earlier calls with the same salt under the same
// scope id in this pass.
Id next_auto_id(Ui& ui, std::string_view salt);

}  // namespace dizirev::tk
