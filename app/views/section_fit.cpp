/*
 * Spends a row's width in two passes: the minimums are charged first, then the extra width of each
 * section in row order, with a flag recording whether the running total was still at least zero.
 * The two fixed-size functions run the same passes and return flags and leftover width together.
 */
#include "app/views/section_fit.hpp"

#include <algorithm>
#include <cmath>

namespace dizirev::app {

float fit_sections(std::span<const SectionWidths> sections, float available, std::span<bool> full) {
    std::fill(full.begin(), full.end(), false);
    for (const SectionWidths& s : sections) {
        if (!std::isfinite(s.minimum) || s.minimum < 0.0f || !std::isfinite(s.full) ||
            s.minimum > s.full)
            return available;
    }
    float remaining = available;
    for (const SectionWidths& s : sections)
        remaining -= s.minimum;
    // The remaining width carries on even when negative: a section that does not fit stops the
    // widening of every later one.
    for (std::size_t i = 0; i < sections.size() && i < full.size(); ++i) {
        // With 100 available, minimums of 30 and 30 and full widths of 80 and 50, 40 remain after
        // the minimums. The first section's extra 50 leaves -10 and the second's extra 20 leaves
        // -30, so both stay compact although 20 alone would have fitted.
        remaining -= sections[i].full - sections[i].minimum;
        full[i] = std::isfinite(remaining) && remaining >= 0.0f;
    }
    return remaining;
}

SectionFit<5> fit_transport_sections(const std::array<SectionWidths, 5>& sections,
                                     float available) {
    SectionFit<5> fit;
    fit.remaining = fit_sections(sections, available, fit.full);
    return fit;
}

SectionFit<6> fit_toolbar_sections(const std::array<SectionWidths, 6>& sections, float available) {
    SectionFit<6> fit;
    fit.remaining = fit_sections(sections, available, fit.full);
    return fit;
}

}  // namespace dizirev::app
