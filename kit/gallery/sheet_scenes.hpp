// The gallery's sheet scenes: the kit's dialogs on their modal sheets over a stand-in workspace
// (error with details open, unsaved changes in both footers and saving, the welcome sheet with one
// and three actions, progress determinate with steps, indeterminate and cancelling, and a sheet in
// the middle of its entrance). Drawn on the frame thread like every scene.
#pragma once

#include <vector>

#include "kit/gallery/scenes.hpp"

namespace dizirev::tk::gallery {

// Appends the sheet scenes to `out`.
void add_sheet_scenes(std::vector<Scene>& out);

}  // namespace dizirev::tk::gallery
