// The ALSA device layer against real libasound, on configurations of the tests' own.

#include "engine/infra/audio/alsa_device.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/alsa_test_config.hpp"

namespace dizirev::engine {
namespace {

using test_alsa::null_pcm;
using test_alsa::TestAlsaConfig;

using Listed = std::vector<std::pair<std::string, bool>>;

// Five names go in and three come out: the blank one is dropped and the repeated `hw:0,0` is kept
// once. After the default, the order is by byte value, so `Zeta` (0x5A) comes before `hw:0,0`
// (0x68), which a case-insensitive sort would reverse.
TEST(OutputDeviceList, DefaultFirstThenByteOrderWithoutBlankOrRepeatedNames) {
    const Listed listed =
        order_output_names({"hw:0,0", "default", "  ", "hw:0,0", "Zeta"}, "default");
    EXPECT_EQ(listed, (Listed{{"default", true}, {"Zeta", false}, {"hw:0,0", false}}));
}

TEST(OutputDeviceList, ListsTheConfiguredPcmsWithTheDefaultOnce) {
    // The config object has to outlive the ALSA calls below it, because its destructor restores
    // the environment and drops the cached configuration. The PCMs are defined with zeta before
    // alpha, so the expected order can't simply be the order of definition.
    const TestAlsaConfig config(null_pcm("default") + null_pcm("zeta") + null_pcm("alpha"));
    const auto listed = list_output_devices();
    ASSERT_TRUE(listed) << listed.error().message();
    EXPECT_EQ(*listed, (Listed{{"default", true}, {"alpha", false}, {"zeta", false}}));
}

TEST(OutputDeviceList, InputsInEnumerationOrder) {
    const TestAlsaConfig config(null_pcm("default") + null_pcm("zeta") + null_pcm("alpha"));
    const auto inputs = list_input_devices();
    // The size and the single `alpha` are checked, but no position is, so this test does not pin
    // the order in which ALSA enumerates.
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(std::count(inputs.begin(), inputs.end(), "alpha"), 1);
}

TEST(SelectOutputDevice, UnknownNameListsTheFirstEightInEnumerationOrder) {
    std::string text;
    for (int i = 0; i < 10; ++i) {
        text += null_pcm("dev" + std::to_string(i));
    }
    const TestAlsaConfig config(text);
    const auto enumerated = list_input_devices();  // the same PCMs, in enumeration order
    ASSERT_EQ(enumerated.size(), 10u);
    std::string expected =
        "audio device error: output device not found: nope; available output "
        "devices: ";
    // Ten devices are configured, so `enumerated[8]` and `enumerated[9]` must not appear in the
    // message. Building the text from the enumeration avoids assuming that it follows dev0 to
    // dev9.
    for (std::size_t i = 0; i < 8; ++i) {
        expected += (i == 0 ? "" : ", ") + enumerated[i];
    }
    const auto chosen = select_output_device(std::string("nope"));
    ASSERT_FALSE(chosen);
    EXPECT_EQ(chosen.error().message(), expected);

    // An exact name resolves under the same configuration, so the failure above is due to the name
    // and not to the setup.
    const auto found = select_output_device(std::string("dev7"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "dev7");
}

TEST(SelectOutputDevice, NoDevicesAndNoDefault) {
    const TestAlsaConfig config("");
    const auto by_name = select_output_device(std::string("x"));
    ASSERT_FALSE(by_name);
    // With nothing enumerated, the message ends after the name, without the "; available output
    // devices: " part.
    EXPECT_EQ(by_name.error().message(), "audio device error: output device not found: x");
    const auto fallback = select_output_device(std::nullopt);
    ASSERT_FALSE(fallback);
    EXPECT_EQ(fallback.error().message(), "audio device error: no default output device available");
    // Finding no devices is a successful, empty listing; only selecting one is an error.
    const auto listed = list_output_devices();
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
}

TEST(ChooseOutputConfig, PrefersTheRangeKeepingTheDefaultsChannelsAndFormat) {
    const OutputConfig fallback{BufferSizeRange{64, 4096}, 48000, 2, SampleFormat::F32};
    // Both ranges are stereo and cover 44100, and the I16 one comes first, so the F32 result below
    // shows that the format outweighs position. The buffer limits come from the chosen range (16
    // to 2048), not from the fallback (64 to 4096).
    const std::vector<ConfigRange> ranges = {
        {2, 8000, 192000, BufferSizeRange{32, 8192}, SampleFormat::I16},
        {2, 8000, 192000, BufferSizeRange{16, 2048}, SampleFormat::F32},
    };
    EXPECT_EQ(choose_config_from(fallback, ranges, true, 44100),
              (OutputConfig{BufferSizeRange{16, 2048}, 44100, 2, SampleFormat::F32}));
    // Only 48 kHz on offer: the default, so the track is resampled.
    const std::vector<ConfigRange> fixed = {{2, 48000, 48000, std::nullopt, SampleFormat::F32}};
    EXPECT_EQ(choose_config_from(fallback, fixed, true, 44100), fallback);
    // Without the default's format, the first range at the rate; not matching keeps the default.
    EXPECT_EQ(choose_config_from(fallback, std::vector<ConfigRange>{ranges[0]}, true, 44100),
              (OutputConfig{BufferSizeRange{32, 8192}, 44100, 2, SampleFormat::I16}));
    // The flag is what turns rate matching on: both ranges could supply 44100, yet with false the
    // fallback stays at 48000. An absent range list gives the same result even with matching on.
    EXPECT_EQ(choose_config_from(fallback, ranges, false, 44100), fallback);
    EXPECT_EQ(choose_config_from(fallback, std::nullopt, true, 44100), fallback);
}

TEST(ChooseOutputConfig, OnANullPcmTheTrackRateIsTakenInTheDefaultsFormat) {
    const TestAlsaConfig config(null_pcm("default"));
    const auto fallback = default_config(Device{"default"}, Direction::Output);
    ASSERT_TRUE(fallback) << fallback.error();
    EXPECT_EQ(fallback->sample_rate, 48000u);
    EXPECT_EQ(fallback->channels, 2u);
    EXPECT_EQ(fallback->format, SampleFormat::F32);
    // The requested rate replaces the default 48000, while channels and format carry over from the
    // default configuration.
    const auto chosen = choose_output_config(Device{"default"}, true, 44100);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->sample_rate, 44100u);
    EXPECT_EQ(chosen->channels, 2u);
    EXPECT_EQ(chosen->format, SampleFormat::F32);

    const auto missing = choose_output_config(Device{"missing"}, true, 44100);
    ASSERT_FALSE(missing);
    // Only the prefix is compared, which leaves the wording of the underlying cause open.
    EXPECT_TRUE(missing.error().message().starts_with(
        "audio device error: could not read the default output format: "));
}

TEST(IsDirectHardware, ReadsThePcmTypeFromTheConfiguration) {
    // The two plug PCMs differ only in their slave, so telling them apart requires following the
    // slave to its type. The answer for `card` must not depend on opening it, since the machine
    // may have no card 0.
    const TestAlsaConfig config(
        "pcm.card { type hw card 0 }\n"
        "pcm.plugcard { type plug slave.pcm { type hw card 0 } }\n"
        "pcm.plugnull { type plug slave.pcm { type null } }\n"
        "pcm.quiet { type null }\n");
    const struct {
        const char* name;
        bool direct;
    } cases[] = {{"card", true},
                 {"plugcard", true},
                 {"plugnull", false},
                 {"quiet", false},
                 {"undefined", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_direct_hardware(c.name), c.direct);
    }
    // The explicit length of 6 keeps the embedded null and the `x` in the name. Cut at the null,
    // it would read `card` and wrongly count as hardware.
    EXPECT_FALSE(is_direct_hardware(std::string_view("card\0x", 6)));
}

TEST(IsDirectHardware, AnUnreadableConfigurationIsNotHardware) {
    const TestAlsaConfig config("pcm.card { type hw card 0 \n");  // unbalanced brace
    EXPECT_FALSE(is_direct_hardware("card"));
}

TEST(OutputErrorText, EveryKindDisplaysItsText) {
    EXPECT_EQ(OutputError::device("x").message(), "audio device error: x");
    EXPECT_EQ(OutputError::stream("y").message(), "audio stream error: y");
    EXPECT_EQ(OutputError::start_timeout(5000).message(),
              "audio stream start timed out after 5000 ms");
    // Unlike the device and stream kinds, an engine error is shown without a prefix.
    EXPECT_EQ(OutputError::from_engine(EngineError::UnsupportedSampleRate).message(),
              "The selected output does not support this sample rate");
}

}  // namespace
}  // namespace dizirev::engine
