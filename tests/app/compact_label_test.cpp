// Dial labels on the stage pages: which parameters give way to a short word on a narrow dial, and
// where the measured text decides.
#include "app/views/compact_label.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/state/catalog.hpp"
#include "app/views/copy.hpp"
#include "dsp/params.hpp"
#include "kit/fonts/kit_text.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app {
namespace {

using kit::Language;
namespace id = dsp::param_id;

struct LabelFixture : ::testing::Test {
    tk::test::Harness h;
    LabelFixture() {
        // Comes before the first frame, because the measuring below needs the registered faces.
        kit::register_fonts(h.ctx);
        // Bake the label sizes so the measures below are those of the real face.
        h.settle([&](tk::Ui& ui) {
            // The sample mixes Latin and Cyrillic letters and covers both sizes, 11 and 12 points,
            // that the labels are measured at; only the effect on the font matters, so the widths
            // are dropped.
            for (const float size : {11.0f, 12.0f})
                (void)kit::text_width(ui.ctx(), "Release Восстановление",
                                      tk::FontId{.size_pt = size});
        });
    }
    float width_at(std::string_view text, float size) {
        return kit::text_width(h.ctx, text, tk::FontId{.size_pt = size});
    }
};

TEST_F(LabelFixture, NarrowDialsShortenOnlyTheOneWordLabelsThatDoNotFit) {
    // The edge cases are built from measured widths and not from fixed numbers, so they stay on
    // the edge if the face changes.
    const float release11 = width_at("Release", 11.0f);
    const float dynamics11 = width_at("Dynamics", 11.0f);
    // Guards against an unloaded face: with a width near zero, the edge cases below would test
    // nothing.
    ASSERT_GT(release11, 20.0f);
    struct Case {
        std::string name;
        Language language;
        std::size_t param;
        std::uint8_t page;
        // The width of the whole dial; the label has 6 points less.
        float width;
        std::string expected;
    };
    // At 105 points and above the full parameter label is used, below that the stage word. The
    // word may miss by a quarter point: release11 + 5.8 leaves it 0.2 short and keeps "Release",
    // while release11 + 5.5 leaves it 0.5 short and gives "Rel.". Only a single word gives way,
    // judged after translation, so "Low cut" stays at 20 points but its French form becomes "PH".
    // On kDynamicsPage the mix reads "Mix" at either width.
    const std::vector<Case> cases = {
        {"mix on its own page, narrow", Language::En, id::kCompressionMix, kDynamicsPage, 30.0f,
         "Mix"},
        {"mix on its own page, wide", Language::En, id::kCompressionMix, kDynamicsPage, 300.0f,
         "Mix"},
        {"mix on its own page, German", Language::De, id::kCompressionMix, kDynamicsPage, 300.0f,
         "Mischung"},
        {"wide dial: the full parameter label", Language::En, id::kLimiterRelease, 5, 105.0f,
         std::string(param_label(Language::En, id::kLimiterRelease))},
        {"wide dial: compression mix elsewhere", Language::En, id::kCompressionMix, 6, 105.0f,
         std::string(param_label(Language::En, id::kCompressionMix))},
        {"104 points: the stage word fits", Language::En, id::kRelease, 2, 104.0f, "Release"},
        {"limiter release, narrow", Language::En, id::kLimiterRelease, 5, 104.0f, "Release"},
        {"exactly fits", Language::En, id::kRelease, 2, release11 + 6.0f, "Release"},
        {"within a quarter point", Language::En, id::kRelease, 2, release11 + 5.8f, "Release"},
        {"half a point short", Language::En, id::kRelease, 2, release11 + 5.5f, "Rel."},
        {"limiter release short", Language::En, id::kLimiterRelease, 5, release11 + 5.5f, "Rel."},
        {"compression mix off its page", Language::En, id::kCompressionMix, 6, dynamics11 + 6.0f,
         "Dynamics"},
        {"compression mix off its page, short", Language::En, id::kCompressionMix, 6,
         dynamics11 + 5.0f, "Comp"},
        {"two words never shorten", Language::En, id::kSidechainLowCut, 2, 20.0f, "Low cut"},
        {"two words in German too", Language::De, id::kSidechainLowCut, 2, 20.0f, "Low Cut"},
        {"one word in French shortens", Language::Fr, id::kSidechainLowCut, 2, 20.0f, "PH"},
        {"punch never shortens", Language::En, id::kTransients, 2, 20.0f, "Punch"},
        {"colour never shortens", Language::De, id::kSaturationMix, 3, 20.0f, "Farbe"},
        {"others keep their label", Language::En, id::kThreshold, 2, 20.0f,
         std::string(param_label(Language::En, id::kThreshold))},
        {"a switch reads as its stage", Language::En, id::kDynamicsEnabled, 2, 20.0f, "Dynamics"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compact_param_label(h.ctx, c.language, c.param, c.page, c.width), c.expected);
    }
}

TEST_F(LabelFixture, EveryLanguageFitsItsFullWordsOnARoomyDial) {
    // From 86 points of label room on (a 92-point dial) every translation of the words that can
    // shorten fits at 12 points, so only the narrower dials abbreviate.
    for (const Language language :
         {Language::En, Language::ZhCn, Language::ZhHant, Language::Ja, Language::Ko, Language::De,
          Language::Fr, Language::Es, Language::Pt, Language::Ru}) {
        for (const std::size_t param : {id::kRelease, id::kLimiterRelease, id::kCompressionMix}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(language) << " " << param);
            // Page 0 is not the page where compression mix reads "Mix", and 92 is below the 105
            // points that bring the full parameter label, so the stage word is what gets tested.
            const std::string_view label = compact_param_label(h.ctx, language, param, 0, 92.0f);
            // Both release parameters share the word "Release", so a short form in one of the
            // languages would fail here.
            EXPECT_EQ(label,
                      translate(language, param == id::kCompressionMix ? "Dynamics" : "Release"));
        }
    }
}

}  // namespace
}  // namespace dizirev::app
