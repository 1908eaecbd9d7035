// The header row along the top of the analysis plot's frequency pages. Its left part names the
// curves on the plot (a legend with a small line swatch per entry) or, while the user works on the
// tone curve, shows the band editor's readouts; its right part holds the reference controls: with
// a reference track loaded "Close", "Match tone" and the reference's name, without one "Depth"
// (the waterfall on the Overview page) and "Open reference".
//
// Entries and texts that do not fit are left out whole, never cut. The header keeps nothing of
// its own: the page and the waterfall-hidden flag live in the controls view state, and every
// other action is a queued command. Interface thread only.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "app/state/commands.hpp"
#include "app/views/band_editors.hpp"
#include "app/views/controls.hpp"
#include "app/views/plot_view.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::app {

// What the header reads: the plot's inputs, the rectangle the plot was given (the header runs
// along its top edge) and whether the plot shows the live processed signal.
struct PlotHeaderFrame {
    const PlotInputs& in;
    tk::Rect rect;
    bool processed = false;
};

struct LegendEntry {
    std::string_view text;  // English; translated when drawn
    tk::Color32 colour;
    bool dashed = false;  // the swatch is two dashes ("Range", "Reference")
};

// The legend's entries in order, only those shown. On the Contour page a plot narrower than 720
// points with a reference loaded drops "Original" and "Processed".
[[nodiscard]] std::vector<LegendEntry> legend_entries(const PlotInputs& in, bool contour,
                                                      bool processed, float plot_width, bool dark);

// Whether the waterfall is on screen: the Overview page with the waterfall not hidden.
[[nodiscard]] bool depth_view_shown(const ControlsView& view);
// A click on "Depth": on the Overview page it hides or shows the waterfall, on any other page it
// switches to the Overview and shows it.
void toggle_depth_view(ControlsView& view);

// Draws the header for one frame: the tone editor's readouts in place of the legend while it
// hands one over (never on the Contour page).
void reference_panel(tk::Ui& ui, const PlotHeaderFrame& frame, ControlsView& view,
                     std::vector<AppCommand>& commands, const std::optional<ToneReadout>& readout);

// The readout row in `rect`: the frequency under the marker, the active band's gain (or the tone
// curve's response) and, when shown, the spectrum level with its source. A text that does not fit
// whole is left out. Returns the x after the last text drawn.
float paint_param_readouts(const ToneReadout& readout, tk::Ui& ui, const PlotInputs& in,
                           tk::Rect rect);

// "Original" while the plot shows the stored source analysis or the live one carries no processed
// signal, else "Processed".
[[nodiscard]] std::string_view readout_source_label(const PlotInputs& in);

}  // namespace dizirev::app
