/*
 * Pins the JSON text of a bundle manifest in both directions. Two tests write a manifest, compare
 * the result with a complete expected string and read that same text back, so spacing, member
 * order and number spelling all count. The third starts from hand-written JSON and shows what the
 * reader accepts beyond the writer's own layout.
 */
#include <string>

#include <gtest/gtest.h>

#include "documents/schemas/manifest.hpp"

namespace dizirev::documents {
namespace {

// Parentheses pick the count-and-character constructor: 64 copies of 'a', the length of a SHA-256
// digest in hex. Braces would make a string of two characters.
const std::string kDigestA(64, 'a');
const std::string kDigestB = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Sets neither version number, yet the expected text shows 1 for both, so the 1 has to come from
// the code under test.
BundleManifest project_manifest() {
    BundleManifest m;
    m.product = "dizirev";
    m.document = {"project.json", 1234, kDigestA};
    m.assets = {
        {"audio/reference.f32", "reference.f32", "audio/x-interleaved-stereo-f32le", 800, kDigestB},
        {"audio/source.f32", "source.f32", "audio/x-interleaved-stereo-f32le", 576000000, kDigestA},
    };
    return m;
}

const char* const kProjectManifestText =
    "{\n"
    "  \"bundleVersion\": 1,\n"
    "  \"product\": \"dizirev\",\n"
    "  \"documentSchemaVersion\": 1,\n"
    "  \"document\": {\n"
    "    \"entry\": \"project.json\",\n"
    "    \"sizeBytes\": 1234,\n"
    "    \"sha256\": \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"\n"
    "  },\n"
    "  \"assets\": [\n"
    "    {\n"
    "      \"entry\": \"audio/reference.f32\",\n"
    "      \"originalName\": \"reference.f32\",\n"
    "      \"mediaType\": \"audio/x-interleaved-stereo-f32le\",\n"
    "      \"sizeBytes\": 800,\n"
    "      \"sha256\": \"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\"\n"
    "    },\n"
    "    {\n"
    "      \"entry\": \"audio/source.f32\",\n"
    "      \"originalName\": \"source.f32\",\n"
    "      \"mediaType\": \"audio/x-interleaved-stereo-f32le\",\n"
    "      \"sizeBytes\": 576000000,\n"
    "      \"sha256\": \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"\n"
    "    }\n"
    "  ]\n"
    "}";

// The text is compared before it is read back, so a mistake shared by writer and reader cannot
// cancel itself out.
TEST(BundleManifestText, ProjectManifestGoldenAndBack) {
    const BundleManifest m = project_manifest();
    const std::string text = write_bundle_manifest(m);
    EXPECT_EQ(text, kProjectManifestText);
    const auto back = read_bundle_manifest(text);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, m);
}

// Without assets the member is still written, as [] on one line.
TEST(BundleManifestText, PresetManifestHasEmptyAssets) {
    BundleManifest m;
    m.product = "dizirev";
    m.document = {"project.json", 99, kDigestB};
    const std::string text = write_bundle_manifest(m);
    EXPECT_EQ(text,
              "{\n"
              "  \"bundleVersion\": 1,\n"
              "  \"product\": \"dizirev\",\n"
              "  \"documentSchemaVersion\": 1,\n"
              "  \"document\": {\n"
              "    \"entry\": \"project.json\",\n"
              "    \"sizeBytes\": 99,\n"
              "    \"sha256\": \"" +
                  kDigestB +
                  "\"\n"
                  "  },\n"
                  "  \"assets\": []\n"
                  "}");
    const auto back = read_bundle_manifest(text);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_TRUE(back->assets.empty());
    EXPECT_EQ(*back, m);
}

TEST(BundleManifestText, OtherMemberOrderArrayFormAndUppercaseDigestRead) {
    const std::string upper(64, 'F');
    // An asset given as an array is matched by position: entry, original name, media type, size,
    // digest. So 5 lands in size_bytes and the 64 letters F in sha256. The document digest "s" is
    // accepted too: reading does not check a digest's length.
    const std::string text =
        R"({"assets":[["a/x.f32","x.f32","t/x",5,")" + upper +
        R"("]],"document":{"sha256":"s","sizeBytes":7,"entry":"project.json"},)"
        R"("documentSchemaVersion":1,"product":"dizirev","bundleVersion":1})";
    const auto m = read_bundle_manifest(text);
    ASSERT_TRUE(m) << m.error().message();
    EXPECT_EQ(m->document.size_bytes, 7u);
    ASSERT_EQ(m->assets.size(), 1u);
    EXPECT_EQ(m->assets[0].original_name, "x.f32");
    EXPECT_EQ(m->assets[0].size_bytes, 5u);
    // The digest keeps its capitals; reading does not turn it into lower case.
    EXPECT_EQ(m->assets[0].sha256, upper);
}

}  // namespace
}  // namespace dizirev::documents
