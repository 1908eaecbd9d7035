#include "app/views/compact_label.hpp"

#include "app/state/catalog.hpp"
#include "app/views/copy.hpp"
#include "dsp/params.hpp"
#include "kit/fonts/kit_text.hpp"

namespace dizirev::app {

namespace compact_label_detail {

struct NarrowLabel {
    std::string_view full;
    std::string_view shorter;  // empty: the full text always
};

// The dials whose narrow form differs from the parameter's label; nothing for the others.
std::optional<NarrowLabel> narrow_label(std::size_t param) {
    namespace id = dsp::param_id;
    switch (param) {
        case id::kRelease:
        case id::kLimiterRelease:
            return NarrowLabel{"Release", "Rel."};
        case id::kSidechainLowCut:
            return NarrowLabel{"Low cut", "HPF"};
        case id::kCompressionMix:
            return NarrowLabel{"Dynamics", "Comp"};
        case id::kTransients:
            return NarrowLabel{"Punch", {}};
        case id::kSaturationMix:
            return NarrowLabel{"Colour", {}};
        default:
            return std::nullopt;
    }
}

}  // namespace compact_label_detail

std::string_view compact_param_label(tk::Context& ctx, kit::Language language, std::size_t param,
                                     std::uint8_t page, float width) {
    // On its own stage's page the compression mix is simply the mix.
    if (param == dsp::param_id::kCompressionMix && page == kDynamicsPage)
        return translate(language, "Mix");
    if (width >= kFullLabelDialWidth)
        return param_label(language, param);
    const auto narrow = compact_label_detail::narrow_label(param);
    if (!narrow)
        return param_label(language, param);
    const std::string_view full = translate(language, narrow->full);
    // A translation of more than one word wraps on the dial rather than being abbreviated.
    if (narrow->shorter.empty() || full.find(' ') != std::string_view::npos)
        return full;
    const float room = width - 6.0f;
    const tk::FontId font{.size_pt = room >= 86.0f ? 12.0f : 11.0f};
    if (kit::text_width(ctx, full, font) > room + 0.25f)
        return translate(language, narrow->shorter);
    return full;
}

}  // namespace dizirev::app
