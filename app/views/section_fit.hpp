// Which sections of a toolbar row show their full form. Each section has a minimum width (its
// compact form, an icon button or nothing) and a full width (its labelled form); every section
// gets its minimum first, then the sections are widened in row order while the width lasts. Once
// one section does not fit, no later one is widened, so the row never shows a full control after
// a compact one.
//
// Pure functions; interface thread.
#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace dizirev::app {

struct SectionWidths {
    float minimum = 0.0f;
    float full = 0.0f;
};

template <std::size_t N>
struct SectionFit {
    std::array<bool, N> full{};  // set: the section shows at its full width
    float remaining = 0.0f;      // the width still free after widening (negative: over)
};

// The rule for any number of sections: `full` receives one flag per section. Every flag is false
// and the width is returned unchanged when a minimum is negative or not finite, a full width is
// not finite, or a minimum exceeds its full width.
float fit_sections(std::span<const SectionWidths> sections, float available, std::span<bool> full);

// The playback row's five sections and the editing row's six.
[[nodiscard]] SectionFit<5> fit_transport_sections(const std::array<SectionWidths, 5>& sections,
                                                   float available);
[[nodiscard]] SectionFit<6> fit_toolbar_sections(const std::array<SectionWidths, 6>& sections,
                                                 float available);

}  // namespace dizirev::app
