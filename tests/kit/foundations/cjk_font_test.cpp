// The CJK face's file search: the candidate order, a face found in a temporary tree above the
// executable's folder, and candidates that do not count (no signature, a damaged font, corrupt or
// truncated Brotli data, an oversized file, a Brotli bomb) giving way to the next one.
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "kit/fonts/cjk_font.hpp"
#include "tests/kit/foundations/font_fixtures.hpp"

namespace dizirev::kit {
namespace {

namespace fs = std::filesystem;

// A fresh temporary folder, removed with its contents at the end of the test.
class TempTree {
  public:
    TempTree() {
        std::string pattern = (fs::temp_directory_path() / "dizirev-cjk-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
    }
    ~TempTree() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const fs::path& root() const { return root_; }

  private:
    fs::path root_;
};

std::vector<std::byte> bytes_of(std::string_view s) {
    const auto* first = reinterpret_cast<const std::byte*>(s.data());
    return {first, first + s.size()};
}

// A stand-in for a font file: a well-formed face named after the tag.
std::vector<std::byte> fake_font(std::string_view tag) {
    return test::minimal_font(tag);
}

// The first `n` bytes of an installed font, or nothing when none is installed.
std::vector<std::byte> head_of_installed_font(std::size_t n) {
    for (const char* path : {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> chars(n);
        if (in.read(chars.data(), static_cast<std::streamsize>(n)))
            return bytes_of(std::string_view(chars.data(), n));
    }
    return {};
}

std::vector<std::byte> brotli(std::span<const std::byte> data, int quality = 5) {
    std::vector<std::byte> out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
    std::size_t size = out.size();
    const bool ok =
        BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                              reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                              reinterpret_cast<std::uint8_t*>(out.data()));
    EXPECT_TRUE(ok);
    out.resize(size);
    return out;
}

void write_file(const fs::path& path, std::span<const std::byte> data) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
}

TEST(CjkFontCandidates, FolderThenAncestorsThenSystemFiles) {
    const std::vector<fs::path> bases = {"/opt/a/b/c/d/e/f/g", "/usr/lib/vst3",
                                         "/opt/a/b/c/d/e/f/g"};
    const std::vector<fs::path> candidates = cjk_font_candidates(bases);
    // Six levels of eight files for the first base, five for the second (root excluded below
    // /usr/lib/vst3 → /usr/lib → /usr → /), the duplicate skipped, then two system files.
    ASSERT_EQ(candidates.size(), 6u * 8u + 4u * 8u + 2u);
    const std::vector<fs::path> head = {
        "/opt/a/b/c/d/e/f/g/share/ostrun-software/fonts/NotoSansCJKsc-Regular.otf.br",
        "/opt/a/b/c/d/e/f/g/share/ostrun-software/fonts/NotoSansCJKsc-Regular.otf",
        "/opt/a/b/c/d/e/f/g/Resources/fonts/NotoSansCJKsc-Regular.otf.br",
        "/opt/a/b/c/d/e/f/g/Resources/fonts/NotoSansCJKsc-Regular.otf",
        "/opt/a/b/c/d/e/f/g/resources/fonts/NotoSansCJKsc-Regular.otf.br",
        "/opt/a/b/c/d/e/f/g/resources/fonts/NotoSansCJKsc-Regular.otf",
        "/opt/a/b/c/d/e/f/g/fonts/NotoSansCJKsc-Regular.otf.br",
        "/opt/a/b/c/d/e/f/g/fonts/NotoSansCJKsc-Regular.otf",
        "/opt/a/b/c/d/e/f/share/ostrun-software/fonts/NotoSansCJKsc-Regular.otf.br",
    };
    for (std::size_t i = 0; i < head.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(candidates[i], head[i]);
    }
    // The sixth level of the first base is its fifth ancestor; no deeper.
    EXPECT_EQ(candidates[47], fs::path("/opt/a/b/fonts/NotoSansCJKsc-Regular.otf"));
    EXPECT_EQ(candidates[48],
              fs::path("/usr/lib/vst3/share/ostrun-software/fonts/NotoSansCJKsc-Regular.otf.br"));
    EXPECT_EQ(candidates[48 + 3 * 8],
              fs::path("/share/ostrun-software/fonts/NotoSansCJKsc-Regular.otf.br"));
    EXPECT_EQ(candidates[candidates.size() - 2],
              fs::path("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"));
    EXPECT_EQ(candidates.back(), fs::path("/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc"));
}

TEST(FindCjkFont, FindsACompressedFaceTwoLevelsAboveTheExecutable) {
    TempTree tree;
    const fs::path exe_dir = tree.root() / "app" / "bin" / "x86_64";
    fs::create_directories(exe_dir);
    const std::vector<std::byte> face = fake_font("two-up");
    write_file(tree.root() / "app" / "fonts" / "NotoSansCJKsc-Regular.otf.br", brotli(face));
    // A plain face farther up comes later in the order.
    write_file(tree.root() / "fonts" / "NotoSansCJKsc-Regular.otf", fake_font("farther"));
    const std::vector<fs::path> bases = {exe_dir};
    EXPECT_EQ(find_cjk_font(cjk_font_candidates(bases)), face);
}

TEST(FindCjkFont, CandidatesThatDoNotCountGiveWayToTheNext) {
    const CjkFontLimits small{
        .max_file_bytes = 4096, .max_compressed_bytes = 4096, .max_unpacked_bytes = 8192};
    const std::vector<std::byte> good = fake_font("good");
    const std::vector<std::byte> good_packed = brotli(good);
    std::vector<std::byte> truncated = good_packed;
    truncated.resize(truncated.size() / 2);
    std::vector<std::byte> trailing = good_packed;
    trailing.push_back(std::byte{0x42});
    const std::vector<std::byte> bomb = brotli(std::vector<std::byte>(8193, std::byte{0}));
    const std::vector<std::byte> collection =
        test::font_file({test::minimal_tables(test::name_table({"JP"})),
                         test::minimal_tables(test::name_table({"SC"}))},
                        true);
    const std::vector<std::byte> truetype =
        bytes_of(std::string("\0\1\0\0", 4) + std::string(8, 'x'));
    // A collection header that names one face and ends before its offset.
    const std::vector<std::byte> bare_collection =
        bytes_of(std::string("ttcf\0\1\0\0\0\0\0\1", 12));
    // A real font cut off after 4 KiB: its tables lie past the end.
    const std::vector<std::byte> cut = head_of_installed_font(4096);
    ASSERT_EQ(cut.size(), 4096u) << "no installed font to cut";
    // Well-formed but for one thing.
    std::vector<std::byte> table_past_end = good;
    test::put_be(table_past_end, 12 + 16 * 0 + 12, 0x10000, 4);  // the first table's length
    std::vector<std::byte> directory_past_end = good;
    test::put_be(directory_past_end, 4, 200, 2);  // 200 tables
    auto without_cmap = test::minimal_tables(test::name_table({"no map"}));
    without_cmap.erase(without_cmap.begin() + 1);
    std::vector<std::byte> many_faces = collection;
    test::put_be(many_faces, 8, 0xFFFF, 4);
    auto short_hmtx = test::minimal_tables(test::name_table({"metrics"}));
    test::put_be(short_hmtx[3].data, 34, 2, 2);  // two long metrics in a 4-byte hmtx

    struct Case {
        const char* name;
        std::string file_name;
        std::vector<std::byte> content;
        std::optional<CjkCandidateFault> fault;
    };
    const std::vector<Case> cases = {
        {"plain face", "face.otf", good, std::nullopt},
        {"compressed face", "face.otf.br", good_packed, std::nullopt},
        {"collection", "face.ttc", collection, std::nullopt},
        {"TrueType signature, 12 bytes", "face.ttf", truetype, CjkCandidateFault::DamagedFont},
        {"bare collection header", "face.ttc", bare_collection, CjkCandidateFault::DamagedFont},
        {"first 4 KiB of a real font", "face.otf", cut, CjkCandidateFault::DamagedFont},
        {"a table past the end", "face.otf", table_past_end, CjkCandidateFault::DamagedFont},
        {"directory past the end", "face.otf", directory_past_end, CjkCandidateFault::DamagedFont},
        {"no character map", "face.otf", test::font_file({without_cmap}, false),
         CjkCandidateFault::DamagedFont},
        {"collection of 65,535 faces", "face.ttc", many_faces, CjkCandidateFault::DamagedFont},
        {"metrics past their table", "face.otf", test::font_file({short_hmtx}, false),
         CjkCandidateFault::DamagedFont},
        {"signature but only 11 bytes", "face.ttf",
         bytes_of(std::string("\0\1\0\0", 4) + std::string(7, 'x')),
         CjkCandidateFault::NoFontSignature},
        {"no signature", "face.otf", bytes_of("hello, this is not a font"),
         CjkCandidateFault::NoFontSignature},
        {"unpacks to no font", "face.otf.br", brotli(bytes_of("plain text, not a font file")),
         CjkCandidateFault::NoFontSignature},
        {"not Brotli at all", "face.otf.br", good, CjkCandidateFault::CorruptBrotli},
        {"truncated Brotli", "face.otf.br", truncated, CjkCandidateFault::CorruptBrotli},
        {"bytes after the Brotli end", "face.otf.br", trailing, CjkCandidateFault::CorruptBrotli},
        {"empty compressed file", "face.otf.br", {}, CjkCandidateFault::CorruptBrotli},
        {"Brotli bomb", "face.otf.br", bomb, CjkCandidateFault::UnpackedTooLarge},
        {"oversized plain file", "face.otf", std::vector<std::byte>(4097, std::byte{'O'}),
         CjkCandidateFault::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        const fs::path path = tree.root() / c.file_name;
        write_file(path, c.content);
        const auto read = read_cjk_candidate(path, small);
        if (c.fault) {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error(), *c.fault);
            // The next candidate is tried and wins.
            const fs::path next = tree.root() / "next.otf";
            write_file(next, fake_font("next"));
            const std::vector<fs::path> candidates = {tree.root() / "missing.otf", path, next};
            EXPECT_EQ(find_cjk_font(candidates, small), fake_font("next"));
        } else {
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(*read, c.content == good_packed ? good : c.content);
        }
    }
    TempTree tree;
    EXPECT_EQ(read_cjk_candidate(tree.root(), small).error(), CjkCandidateFault::Unreadable);
    EXPECT_EQ(read_cjk_candidate(tree.root() / "missing.otf", small).error(),
              CjkCandidateFault::Unreadable);
    const std::vector<fs::path> none = {tree.root() / "missing.otf"};
    EXPECT_TRUE(find_cjk_font(none, small).empty());
}

TEST(FindCjkFont, DefaultCapsRefuseABombAndAnOversizedFileWithoutReadingThem) {
    TempTree tree;
    // 64 MiB and one byte of zeros pack into a few kilobytes.
    const std::vector<std::byte> bomb =
        brotli(std::vector<std::byte>((64u << 20) + 1, std::byte{0}), 1);
    ASSERT_LT(bomb.size(), 1u << 20);
    const fs::path bomb_path = tree.root() / "fonts" / "NotoSansCJKsc-Regular.otf.br";
    write_file(bomb_path, bomb);
    EXPECT_EQ(read_cjk_candidate(bomb_path).error(), CjkCandidateFault::UnpackedTooLarge);

    // A sparse file past the plain cap is refused by its size alone.
    const fs::path huge = tree.root() / "fonts" / "NotoSansCJKsc-Regular.otf";
    write_file(huge, fake_font("huge"));
    fs::resize_file(huge, (64ull << 20) + 1);
    EXPECT_EQ(read_cjk_candidate(huge).error(), CjkCandidateFault::TooLarge);

    const fs::path packed_huge = tree.root() / "big.otf.br";
    write_file(packed_huge, {});
    fs::resize_file(packed_huge, (32ull << 20) + 1);
    EXPECT_EQ(read_cjk_candidate(packed_huge).error(), CjkCandidateFault::TooLarge);

    // Below both: the search moves on to a face further up.
    write_file(tree.root() / "Resources" / "fonts" / "NotoSansCJKsc-Regular.otf", fake_font("ok"));
    const std::vector<fs::path> bases = {tree.root()};
    EXPECT_EQ(find_cjk_font(cjk_font_candidates(bases)), fake_font("ok"));
}

TEST(CjkFontBytes, LoadsOnceAndSharesASignedFace) {
    const std::span<const std::byte> first = cjk_font_bytes();
    const std::span<const std::byte> second = cjk_font_bytes();
    EXPECT_EQ(first.data(), second.data());
    EXPECT_EQ(first.size(), second.size());
    if (!first.empty()) {
        ASSERT_GT(first.size(), 11u);
        const std::string head(reinterpret_cast<const char*>(first.data()), 4);
        EXPECT_TRUE(head == "ttcf" || head == "OTTO" || head == std::string("\0\1\0\0", 4));
    }
    // The test binary's own folder is the first base; it is not duplicated.
    const std::vector<fs::path> bases = cjk_base_dirs();
    ASSERT_FALSE(bases.empty());
    EXPECT_EQ(bases.front(), fs::read_symlink("/proc/self/exe").parent_path());
    EXPECT_EQ(bases.size(), 1u);
}

}  // namespace
}  // namespace dizirev::kit
