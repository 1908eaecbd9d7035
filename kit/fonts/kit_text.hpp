// The kit's fonts and text helpers over the toolkit's font registry. `register_fonts` names the
// kit's faces and families once per context before the first frame: Inter regular (400) first in
// the proportional family, Inter semibold (600) in "oskel-emphasis", Inter medium (500) in
// "oskel-button", copies of the toolkit's own proportional faces as fallbacks of the last two, the
// button and heading text styles pointed at those families, and the CJK face last in every family
// when one was found (left out when its bytes are empty or not a well-formed font; in a
// collection, the Simplified Chinese face). The helpers measure, lay out on one line, shorten with
// "…", paint laid-out text and label keyboard shortcuts.
//
// Called on the interface thread of the context's window.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/tk/context.hpp"
#include "kit/tk/input.hpp"
#include "kit/tk/painter.hpp"
#include "kit/tk/text.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

inline constexpr std::string_view kEmphasisFamily = "oskel-emphasis";
inline constexpr std::string_view kButtonFamily = "oskel-button";
inline constexpr std::string_view kCjkFaceName = "oskel-cjk";
inline constexpr std::string_view kCjkScFamilyName = "Noto Sans CJK SC";

// Registers with the CJK bytes of `cjk_font_bytes`, read when a CJK character is first baked
// (the face is registered when a candidate file exists).
void register_fonts(tk::Context& ctx);
// Registers with the given CJK bytes (which must live as long as the context).
void register_fonts(tk::Context& ctx, std::span<const std::byte> cjk_bytes);

// The override font's family, else the heading style's, at `size_pt`.
[[nodiscard]] tk::FontId font_with_size(tk::Ui& ui, float size_pt);
[[nodiscard]] tk::Galley layout_line(tk::Context& ctx, std::string_view text, tk::FontId font);
[[nodiscard]] float text_width(tk::Context& ctx, std::string_view text, tk::FontId font);

struct ElidedText {
    tk::Galley galley;
    bool shortened = false;
};
// The text whole when it fits within `max_width` + 0.5, else its longest prefix (whole
// characters, blanks kept) followed by "…", else "…" alone.
[[nodiscard]] ElidedText elide_to_width(tk::Context& ctx, std::string_view text, tk::FontId font,
                                        float max_width);

void paint_galley_at(const tk::Painter& painter, const tk::Galley& galley, tk::Vec2 pos,
                     tk::Color32 color);
// The width of a row of pill labels: each label's width + 7 on each side, 1 between neighbours.
[[nodiscard]] float labels_row_width(tk::Ui& ui, std::span<const std::string> labels);
// The toolkit's text of the shortcut with its key's symbol ("Ctrl+↓").
[[nodiscard]] std::string format_shortcut(tk::Context& ctx, const tk::KeyboardShortcut& shortcut);

}  // namespace dizirev::kit
