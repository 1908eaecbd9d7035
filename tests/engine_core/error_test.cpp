/*
 * Pins the link between an EngineError, its byte value, its place in kAllEngineErrors and the text
 * that message gives for it. One table holds the expected values in enum order, and the first test
 * walks it beside kAllEngineErrors; the second needs no table and looks for repeated texts.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/core/error.hpp"

namespace dizirev::engine {
namespace {

struct ErrorText {
    EngineError error;
    std::uint8_t byte;
    // A hex escape swallows every hex digit after it, so a text with digits right behind an escape
    // has to be split into two literals.
    const char* text;
};

// The en dash in "8–384" is part of the text users see.
constexpr ErrorText kTexts[] = {
    {EngineError::InvalidAudio, 0,
     "Audio must be a finite mono or stereo signal at 8\xE2\x80\x93"
     "384 kHz"},
    {EngineError::AudioTooLarge, 1, "Audio exceeds the memory or duration limit"},
    {EngineError::Cancelled, 2, "Operation cancelled"},
    {EngineError::DecodeFailed, 3, "Cannot decode this file"},
    {EngineError::SameSourceAndDestination, 4,
     "The source and destination must be different files"},
    {EngineError::WriteFailed, 5, "Cannot write the selected file"},
    {EngineError::InvalidPresetName, 6, "The preset name must contain 1 to 56 visible characters"},
    {EngineError::PresetNameTaken, 7, "A preset with this name already exists"},
    {EngineError::PresetChanged, 8, "The preset changed in another window"},
    {EngineError::NotAPresetFile, 9, "The file is not a Dizirev preset"},
    {EngineError::ProjectDamaged, 10, "The project is incomplete or damaged"},
    {EngineError::UnsupportedSampleRate, 11,
     "The selected output does not support this sample rate"},
    {EngineError::DeviceStartFailed, 12, "The audio device could not start"},
    {EngineError::NoInputDevice, 13, "No suitable input device"},
    {EngineError::WorkerBusy, 14, "The audio worker is busy"},
};

TEST(EngineErrorTest, EveryVariantShowsItsTextAndKeepsItsPlace) {
    static_assert(sizeof(EngineError) == 1);
    // This has to stop the test on a mismatch, because the loop uses the table's index on
    // kAllEngineErrors too.
    ASSERT_EQ(std::size(kTexts), kEngineErrorCount);
    for (std::size_t i = 0; i < std::size(kTexts); ++i) {
        const auto& row = kTexts[i];
        SCOPED_TRACE(row.text);
        EXPECT_EQ(static_cast<std::uint8_t>(row.error), row.byte);
        EXPECT_EQ(kAllEngineErrors[i], row.error);
        EXPECT_EQ(message(row.error), std::string_view(row.text));
    }
}

TEST(EngineErrorTest, TextsAreDistinct) {
    // string_view compares characters, not addresses, so equal texts stored apart still collide.
    std::set<std::string_view> seen;
    for (EngineError error : kAllEngineErrors) {
        EXPECT_TRUE(seen.insert(message(error)).second) << message(error);
    }
}

}  // namespace
}  // namespace dizirev::engine
