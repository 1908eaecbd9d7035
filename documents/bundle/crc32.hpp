#pragma once

// The checksum a zip entry records: CRC-32 with the reflected polynomial 0xEDB88320, initial and
// final value 0xffffffff. crc32_update returns exactly what zlib's crc32_z returns for the same
// arguments, so it continues a running checksum (crc32_update(crc32_update(0, a), b) is the
// checksum of a followed by b) and mixes freely with zlib's.
//
// On processors with carry-less multiplication, buffers of 64 bytes and more are folded 64 bytes
// per step (256 where the processor multiplies four 128-bit lanes at once), several times
// faster than zlib; shorter buffers, and every buffer on other processors, go to zlib. Pure
// functions: any thread may call them at any time.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace dizirev::documents {

// `crc` is the checksum of the bytes before `bytes` (0 before the first). An empty span returns
// `crc` as it is, even without a buffer behind it (where zlib, given a null pointer, answers 0).
std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::byte> bytes);

// [Diagnostics] The path long inputs take on this processor (for tests and benchmarks).
enum class Crc32Path {
    zlib,           // no carry-less multiplication (or not an x86-64 processor)
    carryless_128,  // PCLMULQDQ on 128-bit registers
    carryless_512,  // VPCLMULQDQ on 512-bit registers from 256 bytes on, 128-bit below that
};
Crc32Path crc32_path();
std::string_view name(Crc32Path path);
// crc32_update on the given path, or on the fastest this processor has below it (the paths are
// ordered): each path can be checked on a processor that also has a faster one.
std::uint32_t crc32_update(Crc32Path path, std::uint32_t crc, std::span<const std::byte> bytes);

}  // namespace dizirev::documents
