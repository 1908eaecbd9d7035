// Display texts of parameter values and the reading of typed values.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "dsp/params.hpp"
#include "plugin/host_params.hpp"

namespace dizirev::plugin {
namespace {

TEST(ValueText, EachUnitAsTheProgramShowsIt) {
    struct Case {
        std::uint32_t id;
        double plain;
        const char* shown;
    };
    const std::vector<Case> cases{
        {4, 3.0, "+3.0 dB"},   // Bass: a cut-and-boost level shows its plus sign
        {4, -0.04, "0.0 dB"},  // rounds to zero: no sign at all
        {4, 0.04, "0.0 dB"},
        {4, 0.05, "+0.1 dB"},
        {4, -8.0, "-8.0 dB"},
        {1, 3.0, "3.0 dB"},  // Input and Gain never show a plus
        {27, 3.0, "3.0 dB"},
        {20, 6.0, "6.0 dB"},  // Drive cannot cut: no plus
        {13, -18.0, "-18.0 dB"},
        {0, 100.0, "100%"},
        {0, 0.0, "0%"},
        {19, -25.0, "\u221225%"},  // the minus sign, not a hyphen
        {19, -0.4, "0%"},
        {19, -0.5, "\u22121%"},  // halves away from zero
        {19, 0.5, "1%"},
        {39, 25.0, "25%"},
        {2, 0.0, "Off"},  // a frequency that can be off
        {2, 0.4, "Off"},
        {2, 50.0, "50 Hz"},
        {3, 95.0, "95 Hz"},
        {7, 999.6f, "1000 Hz"},
        {7, 1000.0, "1.00 kHz"},
        {7, 2800.0, "2.80 kHz"},
        {15, 0.2f, "0.2 ms"},
        {15, 9.96f, "10.0 ms"},
        {15, 10.0, "10 ms"},
        {15, 25.0, "25 ms"},
        {30, 3.0, "3.0 ms"},
        {14, 2.0, "2.0\u22361"},  // the ratio sign and the digit one
        {14, 10.0, "10.0\u22361"},
        {38, 1.0, "On"},
        {38, 0.0, "Off"},
        {32, 0.5, "On"},
        {37, 0.49, "Off"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(param_value_text(c.id, c.plain), c.shown) << c.id << " " << c.plain;
    }
}

TEST(ValueText, TypedTexts) {
    struct Case {
        std::uint32_t id;
        const char* typed;
        std::optional<double> plain;
    };
    const std::vector<Case> cases{
        {4, "+3.0 dB", 3.0},
        {4, "3", 3.0},
        {4, "-6 db", -6.0},
        {4, "\u22126,5 dB", -6.5},  // minus sign and decimal comma
        {4, " 1 2 ", 12.0},         // white space is ignored
        {4, "6 Hz", std::nullopt},  // another parameter's unit
        {4, "loud", std::nullopt},
        {4, "", std::nullopt},
        {4, "+-3", std::nullopt},
        {4, "3 dB dB", std::nullopt},
        {4, "inf", std::nullopt},
        {4, "nan", std::nullopt},
        {19, "\u221225%", -25.0},
        {19, "40", 40.0},
        {0, "50\u00A0%", 50.0},  // the no-break space some languages put before "%"
        {7, "2.80 kHz", 2800.0},
        {7, "2,8khz", 2800.0},
        {7, "950 Hz", 950.0},
        {2, "Off", 0.0},
        {2, "off", 0.0},
        {3, "Off", std::nullopt},  // Bass frequency is never off
        {15, "0.2 ms", 0.2},
        {14, "2.0\u22361", 2.0},
        {14, "4:1", 4.0},
        {14, "4", 4.0},
        {38, "On", 1.0},
        {38, "OFF", 0.0},
        {38, "1", 1.0},
        {38, "maybe", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto plain = param_value_parse(c.id, c.typed);
        ASSERT_EQ(plain.has_value(), c.plain.has_value()) << c.id << " '" << c.typed << "'";
        if (plain) {
            EXPECT_NEAR(*plain, *c.plain, 1e-9) << c.id << " '" << c.typed << "'";
        }
    }
}

// Whatever a host shows, typed back it is read as the shown value: within half of the last
// digit shown, for every parameter across its whole range.
TEST(ValueText, EveryShownTextReadsBack) {
    for (std::uint32_t id = 0; id < kHostParamCount; ++id) {
        const dsp::ParamDescriptor& d = param_descriptor(id);
        for (int step = 0; step <= 200; ++step) {
            const double plain = d.from_normalized(static_cast<float>(step) / 200.0f);
            const std::string shown = param_value_text(id, plain);
            const auto back = param_value_parse(id, shown);
            ASSERT_TRUE(back.has_value()) << id << " '" << shown << "'";
            double resolution = 1.0;
            if (const auto point = shown.find('.'); point != std::string::npos) {
                for (std::size_t i = point + 1;
                     i < shown.size() && std::isdigit(static_cast<unsigned char>(shown[i])); ++i) {
                    resolution /= 10.0;
                }
            }
            if (shown.find("kHz") != std::string::npos)
                resolution *= 1000.0;
            const double tolerance = d.is_switch() ? 0.0 : resolution / 2 + 1e-4;
            EXPECT_NEAR(*back, d.is_switch() ? (plain >= 0.5 ? 1.0 : 0.0) : plain, tolerance)
                << id << " '" << shown << "'";
        }
    }
}

}  // namespace
}  // namespace dizirev::plugin
