// The toolkit gallery: named test scenes drawn with a fixed clock, in the dark and the light
// palette, with scripted input. The gallery program photographs them through the OpenGL renderer
// under Xvfb; the benchmark times them without a display. Scenes are plain functions of a `Ui`
// and the scene's own state, used on the frame thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/tk/input.hpp"
#include "kit/tk/textures.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::tk::gallery {

enum class Palette { Dark, Light };

// What the widgets of a scene keep between frames.
struct SceneState {
    bool loudness_match = true;
    bool dither = false;
    std::string preset_name = "Warm master";
    std::string search;
    int clicks = 0;
    TextureHandle checker;            // made on first use
    Palette palette = Palette::Dark;  // the palette the scene is drawn in (set by draw_scene)
};

struct Scene {
    std::string name;
    int width_pt = 640;
    int height_pt = 420;
    // Input for the frames after the scene has settled, one list per frame.
    std::vector<std::vector<Event>> script;
    std::function<void(Ui&, SceneState&)> draw;
};

std::vector<Scene> scenes();

// The icon contact sheets ("icons-16", "icons-20", "icons-40"): every kit icon, numbered, in a
// grid of `icon_sheet_columns(size)` columns; cell i's icon square is `icon_sheet_cell(size, i)`.
int icon_sheet_columns(float size_pt);
Rect icon_sheet_cell(float size_pt, int index);

// Draws `scene` for one frame in `palette` (the background, then the scene).
void draw_scene(Ui& ui, const Scene& scene, SceneState& state, Palette palette);

}  // namespace dizirev::tk::gallery
