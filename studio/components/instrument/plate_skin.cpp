/*
 * Draws a label strip in a plate skin by packing the skin's typeface, ink and first accent into a
 * LabelStyle and forwarding.
 */
#include "studio/components/instrument/plate_skin.hpp"

#include "studio/components/instrument/typefaces.hpp"

namespace dizirev::studio {

void paint_label_strip(tk::Ui& ui, const PlateSkin& skin, tk::Rect rect, std::string_view text,
                       bool compact, bool rules) {
    paint_label_strip(ui, LabelStyle{skin.typeface, skin.colours[1], skin.colours[2]}, rect, text,
                      compact, rules);
}

}  // namespace dizirev::studio
