// The zip checksum against zlib's, byte for byte: every short length at every alignment (the
// fallback, the 64- and 256-byte folding, the 16-byte steps and the tail after them), buffers of a
// few megabytes, running checksums split anywhere, and non-zero starting values.
#include "documents/bundle/crc32.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dizirev::documents {
namespace {

std::vector<std::byte> random_bytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::byte> out(size);
    for (auto& b : out) {
        b = static_cast<std::byte>(rng() & 0xffu);
    }
    return out;
}

// Every path this processor has: each is checked, not only the fastest.
std::vector<Crc32Path> paths() {
    std::vector<Crc32Path> out;
    for (Crc32Path p : {Crc32Path::zlib, Crc32Path::carryless_128, Crc32Path::carryless_512}) {
        if (p <= crc32_path()) {
            out.push_back(p);
        }
    }
    return out;
}

std::uint32_t zlib_crc(std::uint32_t crc, std::span<const std::byte> bytes) {
    return static_cast<std::uint32_t>(
        crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

TEST(Crc32, KnownValuesAndTheEmptyInput) {
    RecordProperty("crc32_path", std::string(name(crc32_path())));
    for (const Crc32Path path : paths()) {
        SCOPED_TRACE(name(path));
        const std::string_view digits = "123456789";
        EXPECT_EQ(crc32_update(path, 0, std::as_bytes(std::span(digits))), 0xCBF43926u);
        // The same check over a block long enough to be folded: 64 times the nine digits.
        std::string long_digits;
        for (int i = 0; i < 64; ++i) {
            long_digits += digits;
        }
        const auto long_bytes = std::as_bytes(std::span(long_digits));
        EXPECT_EQ(crc32_update(path, 0, long_bytes), zlib_crc(0, long_bytes));
        // Nothing added leaves any running value as it is.
        for (std::uint32_t start : {0u, 1u, 0xCBF43926u, 0xffffffffu}) {
            EXPECT_EQ(crc32_update(path, start, {}), start);
        }
    }
}

TEST(Crc32, EqualsZlibForEveryLengthToOneKilobyteAtEveryAlignment) {
    for (const Crc32Path path : paths()) {
        SCOPED_TRACE(name(path));
        const auto data = random_bytes(1024 + 16, 1);
        for (std::size_t offset = 0; offset < 16; ++offset) {
            for (std::size_t length = 0; length <= 1024; ++length) {
                const auto bytes = std::span(data).subspan(offset, length);
                ASSERT_EQ(crc32_update(path, 0, bytes), zlib_crc(0, bytes))
                    << "offset " << offset << ", length " << length;
            }
        }
    }
}

TEST(Crc32, EqualsZlibOverLargeBuffers) {
    for (const Crc32Path path : paths()) {
        SCOPED_TRACE(name(path));
        struct Case {
            const char* name;
            std::vector<std::byte> data;
        };
        const std::vector<Case> cases = {
            {"random, 4 MiB", random_bytes(std::size_t{4} << 20, 2)},
            {"random, 3 MiB + 77 bytes", random_bytes((std::size_t{3} << 20) + 77, 3)},
            {"zeros, 2 MiB + 5 bytes", std::vector<std::byte>((std::size_t{2} << 20) + 5)},
            {"all ones, 2 MiB + 48 bytes",
             std::vector<std::byte>((std::size_t{2} << 20) + 48, std::byte{0xff})},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const auto bytes = std::span(c.data);
            EXPECT_EQ(crc32_update(path, 0, bytes), zlib_crc(0, bytes));
            EXPECT_EQ(crc32_update(path, 0, bytes.subspan(3)), zlib_crc(0, bytes.subspan(3)));
        }
    }
}

TEST(Crc32, RunningChecksumSplitAnywhereEqualsTheWhole) {
    for (const Crc32Path path : paths()) {
        SCOPED_TRACE(name(path));
        const auto data = random_bytes(3000, 4);
        const auto whole = std::span(data);
        const std::uint32_t expected = zlib_crc(0, whole);
        // Every split of one buffer into two, each half taking either path.
        for (std::size_t at = 0; at <= whole.size(); ++at) {
            const std::uint32_t head = crc32_update(path, 0, whole.first(at));
            ASSERT_EQ(crc32_update(path, head, whole.subspan(at)), expected) << "split at " << at;
        }
        // A large buffer in pieces of random lengths, from single bytes to many blocks.
        const auto big = random_bytes(std::size_t{3} << 20, 5);
        std::mt19937 rng(6);
        std::uniform_int_distribution<std::size_t> piece(0, 70'000);
        std::uint32_t running = 0;
        std::size_t pieces = 0;
        for (std::size_t at = 0; at < big.size(); ++pieces) {
            const std::size_t n =
                std::min(rng() % 3 == 0 ? rng() % 80 : piece(rng), big.size() - at);
            running = crc32_update(path, running, std::span(big).subspan(at, n));
            at += n;
        }
        EXPECT_EQ(running, zlib_crc(0, big)) << pieces << " pieces";
    }
}

TEST(Crc32, EqualsZlibFromNonZeroStartingValues) {
    for (const Crc32Path path : paths()) {
        SCOPED_TRACE(name(path));
        const auto data = random_bytes(5000, 7);
        const std::uint32_t starts[] = {1u,          0x80000000u, 0x12345678u,
                                        0xCBF43926u, 0xffffffffu, 0xDEADBEEFu};
        const std::size_t lengths[] = {0,   1,   15,  63,  64,  65,  79,   80,  127,
                                       128, 129, 255, 256, 257, 320, 1000, 4999};
        for (std::uint32_t start : starts) {
            for (std::size_t length : lengths) {
                SCOPED_TRACE("start " + std::to_string(start) + ", length " +
                             std::to_string(length));
                const auto bytes = std::span(data).subspan(1, length);
                EXPECT_EQ(crc32_update(path, start, bytes), zlib_crc(start, bytes));
            }
        }
    }
}

}  // namespace
}  // namespace dizirev::documents
