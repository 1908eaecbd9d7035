/*
 * Checks how presets are saved to and loaded from real files in a scratch directory. Text from
 * write_state_document is the common base: put() stores it, padded or altered, and read_state_file
 * must accept or refuse it, while write_state_file must produce that same text. Failures are
 * compared by their message, which separates content that is not a preset from a file that cannot
 * be written. Counting directory entries afterwards shows whether a write left anything extra
 * behind.
 */
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "documents/schemas/state.hpp"
#include "documents/state_file.hpp"
#include "tests/support/files.hpp"

namespace dizirev::documents {
namespace {

namespace fs = std::filesystem;
using engine::EngineError;

// The tests compare these texts in full, so a change of wording in the engine's messages must be
// made here too.
constexpr std::string_view kNotAPreset = "The file is not a Dizirev preset";
constexpr std::string_view kCannotWrite = "Cannot write the selected file";

class StateFileTest : public ::testing::Test {
  protected:
    // Must stay declared before dir_, whose initialiser calls scratch_.path(); members are
    // initialised in order of declaration.
    test_support::ScratchDir scratch_{"dizirev-state"};
    const fs::path dir_ = scratch_.path();

    fs::path put(const std::string& name, const std::string& bytes) const {
        const fs::path path = dir_ / name;
        test_support::write_file(path, bytes);
        return path;
    }
    // Everything in the directory except the named files (a leftover temporary file shows here).
    std::size_t entries() const {
        // Counts every direct entry of dir_, including the files a test put there itself, so the
        // expected number must include those. Subdirectories are not searched.
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
    }
};

std::string_view text_of(const engine::Failure& f) {
    const EngineError e = f.error;
    return engine::message(e);
}

TEST_F(StateFileTest, SizeLimitIsExactly16384Bytes) {
    const std::string doc = write_state_document(dsp::Patch{});
    ASSERT_LT(doc.size(), kMaxStateFileBytes);
    // Trailing spaces bring the document to the limit without changing its meaning, so a refusal
    // one byte later can only come from the size.
    const std::string exact = doc + std::string(kMaxStateFileBytes - doc.size(), ' ');
    const auto at_limit = read_state_file(put("exact.dizirev", exact));
    ASSERT_TRUE(at_limit);
    EXPECT_EQ(*at_limit, dsp::Patch{});

    const auto over = read_state_file(put("over.dizirev", exact + " "));
    ASSERT_FALSE(over);
    EXPECT_EQ(text_of(over.error()), kNotAPreset);

    const auto huge = read_state_file(put("huge.dizirev", doc + std::string(1 << 20, ' ')));
    ASSERT_FALSE(huge);
    EXPECT_EQ(text_of(huge.error()), kNotAPreset);
}

TEST_F(StateFileTest, RefusedContents) {
    const std::string good = write_state_document(dsp::Patch{});
    // Replaces the first match only. If the text is not found, replace throws out_of_range, so a
    // changed document layout fails the test instead of passing an unaltered document off as a
    // refused one.
    const auto with = [&](std::string_view find, std::string_view replace) {
        std::string s = good;
        s.replace(s.find(find), find.size(), replace);
        return s;
    };
    dsp::Patch loud;
    loud.values[1] = 24.5f;  // Input beyond +24 dB
    // Most cases change one thing in a document that would otherwise load. Byte strings with
    // embedded zeros are given an explicit length, since a plain literal would end at the first
    // zero. The last case cuts from the inner "values" object up to, but without, the outer
    // closing brace, leaving a complete patch object on its own.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"other product", with("\"dizirev\"", "\"other\"")},
        {"product in other letter case", with("\"dizirev\"", "\"Dizirev\"")},
        {"version 2", with("\"version\":1", "\"version\":2")},
        {"version 0", with("\"version\":1", "\"version\":0")},
        {"value out of range", write_state_document(loud)},
        {"switch given as 2", with("\"switches\":[true", "\"switches\":[2")},
        {"non-finite value written as null", with("\"values\":[100.0", "\"values\":[null")},
        {"empty file", ""},
        {"byte order mark", "\xEF\xBB\xBF" + good},
        {"truncated", good.substr(0, good.size() - 1)},
        {"a project bundle",
         std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + "manifest.json"},
        {"a WAV file", std::string("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00", 20)},
        {"padded with NUL bytes", good + std::string(64, '\0')},
        {"a patch without envelope",
         good.substr(good.find("{\"values\""), good.size() - good.find("{\"values\"") - 1)},
    };
    // The same path is used for each case, so each put() has to replace the previous contents;
    // c.name tells which case failed.
    for (const auto& c : cases) {
        const auto r = read_state_file(put("refused.dizirev", c.bytes));
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(text_of(r.error()), kNotAPreset) << c.name;
    }
    // A path that cannot be read as a file gives the same message as bad content, whether it is
    // missing or a directory.
    const auto missing = read_state_file(dir_ / "missing.dizirev");
    ASSERT_FALSE(missing);
    EXPECT_EQ(text_of(missing.error()), kNotAPreset);
    const auto directory = read_state_file(dir_);
    ASSERT_FALSE(directory);
    EXPECT_EQ(text_of(directory.error()), kNotAPreset);
}

TEST_F(StateFileTest, SavedPatchesLoadBackBitForBit) {
    // The fixed seed makes each run use the same patches, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> position(0.0f, 1.0f);
    for (int n = 0; n < 50; ++n) {
        dsp::Patch patch;
        for (std::size_t id = 0; id < dsp::kParamCount; ++id) {
            patch.set_normalized(id, position(rng));
        }
        ASSERT_TRUE(patch.is_valid());
        // Each round needs its own name, because write_state_file refuses a path that already
        // exists.
        const fs::path path = dir_ / ("p" + std::to_string(n) + ".dizirev");
        ASSERT_TRUE(write_state_file(path, patch));
        EXPECT_EQ(test_support::read_file(path),
                  write_state_document(patch));  // no white space, no final newline
        const auto back = read_state_file(path);
        ASSERT_TRUE(back);
        for (std::size_t i = 0; i < patch.values.size(); ++i) {
            // Comparing the bits is stricter than ==, which would treat 0.0 and -0.0 as equal.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(back->values[i]),
                      std::bit_cast<std::uint32_t>(patch.values[i]));
        }
        EXPECT_EQ(back->switches, patch.switches);
    }
    // One entry per round: a temporary file left by any of the 50 writes would raise the count.
    EXPECT_EQ(entries(), 50u);
}

TEST_F(StateFileTest, NeverOverwritesAnExistingFile) {
    const fs::path path = put("mine.dizirev", "precious");
    const auto r = write_state_file(path, dsp::Patch{});
    ASSERT_FALSE(r);
    EXPECT_EQ(text_of(r.error()), kCannotWrite);
    EXPECT_EQ(test_support::read_file(path), "precious");
    EXPECT_EQ(entries(), 1u);  // no temporary file left

    // A dangling link is a harder case: fs::exists follows links and reports it as absent, yet
    // opening it for writing could create the target. The name counts as taken, and the target
    // must not appear.
    fs::create_symlink(dir_ / "nowhere", dir_ / "dangling.dizirev");
    const auto link = write_state_file(dir_ / "dangling.dizirev", dsp::Patch{});
    ASSERT_FALSE(link);
    EXPECT_EQ(text_of(link.error()), kCannotWrite);
    EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

TEST_F(StateFileTest, FailedWritesLeaveNothing) {
    dsp::Patch invalid;
    // A switch value of 2 makes the patch invalid. The message is the one for bad content, not the
    // one for a failed write, even though the path is usable.
    invalid.switches[0] = 2;
    const auto bad = write_state_file(dir_ / "bad.dizirev", invalid);
    ASSERT_FALSE(bad);
    EXPECT_EQ(text_of(bad.error()), kNotAPreset);

    const auto no_dir = write_state_file(dir_ / "missing" / "x.dizirev", dsp::Patch{});
    ASSERT_FALSE(no_dir);
    EXPECT_EQ(text_of(no_dir.error()), kCannotWrite);
    // Zero entries shows that neither attempt left a file and that the absent parent directory was
    // not created on the way.
    EXPECT_EQ(entries(), 0u);
}

}  // namespace
}  // namespace dizirev::documents
