// The toolkit gallery: named test scenes drawn with a fixed clock, in the dark and the light
// palette, with scripted input. The gallery program photographs them under Xvfb through the OpenGL
// renderer and through the software renderer (kit/gallery/software.hpp); the benchmark times them
// without a display. Scenes are plain functions of a `Ui`
// and the scene's own state, used on the frame thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/tk/clock.hpp"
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

// Plays `scene` as the gallery photographs it, on `clock` advanced by 1/60 s before every frame:
// four frames to settle (fonts baked, areas sized), one frame per list of scripted input, then the
// frame to photograph. `frame` runs one frame over the given input; `last` marks the photographed
// one.
void play_scene(const Scene& scene, ManualClock& clock,
                const std::function<void(std::vector<Event> events, bool last)>& frame);

// "gallery-<scene>-<palette>" and `suffix`, the gallery's file name of a picture.
std::string picture_name(const Scene& scene, Palette palette, std::string_view suffix = ".png");

}  // namespace dizirev::tk::gallery
