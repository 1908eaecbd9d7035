// A disclosure: a header row that opens and closes a body below it (the error dialog's "Technical
// Details"). The header shows a chevron that turns from pointing right (closed) to pointing down
// (open) over 0.2 s, an optional icon, a title and an optional detail text at the right. Two
// looks: plain (the header and an indented body) and card (header and body in one rounded,
// outlined panel with a divider under the header).
//
// The open state lives in the toolkit's temporary memory under id + "open" and falls back to the
// caller's default; it is written only when it differs from the default or when the header was
// activated this frame. Only the chevron animates (id + "anim"); the body appears and goes at
// once. Immediate-mode: call `show_disclosure` every frame on the frame thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kit/primitives/icons.hpp"
#include "kit/theme/palette.hpp"
#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

struct Disclosure {
    std::optional<std::string> detail;  // right-aligned in the header
    std::string title;
    std::uint64_t id_source = 0;  // the disclosure's id is the parent's id salted with it
    Icon icon = kNoIcon;
    bool default_open = false;
    bool card = false;
};

struct DisclosureResult {
    tk::Response header;      // `changed` in the frame the state was toggled
    bool body_drawn = false;  // the body callback ran this frame
};

using DisclosureBody = std::function<void(tk::Ui&)>;

inline constexpr float kDisclosureMinWidth = 80.0f;
inline constexpr float kDisclosureAnimation_s = 0.2f;

// Header height: 36 points with a comfortable palette, 32 otherwise.
[[nodiscard]] float disclosure_header_height(const ThemePalette& palette);

DisclosureResult show_disclosure(const Disclosure& spec, tk::Ui& ui, const DisclosureBody& body);

// The card or the plain container around `disclosure_header`; may toggle `open`.
DisclosureResult disclosure_surface(const Disclosure& spec, tk::Ui& ui, bool& open,
                                    const DisclosureBody& body);

// The header row and, when open, the body. `id` is the disclosure's id.
DisclosureResult disclosure_header(const Disclosure& spec, tk::Id id, const ThemePalette& palette,
                                   bool& open, const DisclosureBody& body, tk::Ui& ui);

// The chevron at (cx, cy), turned by the open fraction `f` (clamped to 0..1): pointing right at
// 0, down at 1, stroked 1.5 points wide. A colour of all zero bytes draws nothing.
void paint_disclosure_chevron(const tk::Painter& painter, Color32 color, float cx, float cy,
                              float f);

}  // namespace dizirev::kit
