#include "documents/bundle/crc32.hpp"

#include <zlib.h>
#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// How the folding works, and where every constant comes from.
//
// Polynomials are over GF(2). P(x) = x^32 + P'(x), where P' is 0xEDB88320 read with bit j as the
// coefficient of x^(31-j) (the checksum is "reflected": the lowest bit of the first byte is the
// message's highest power). With zlib's running register c = ~crc XORed into the first four
// bytes, the register after a message M is M(x)·x^32 mod P, and zlib returns its complement.
//
// A 128-bit register read little-endian from 16 message bytes holds, at bit m, the coefficient
// of x^(127-m): the 16 bytes as a polynomial. Its low 64 bits are the high half H and its high 64
// bits the low half L: A = H·x^64 + L. A carry-less multiply of two 64-bit halves a, b, each with
// bit k standing for x^(63-k), yields bit m for x^(126-m): read as such a 128-bit register, the
// product is x·a·b (one power too many, paid for by choosing each constant one power lower).
//
// 1. Folding. The message so far is congruent (mod P) to a register A whose last bit sits D bits
//    before the next 16 bytes; moving A onto those bytes multiplies it by x^D:
//        A·x^D = H·x^(64+D) + L·x^D ≡ x·H·(x^(63+D) mod P) + x·L·(x^(D-1) mod P),
//    two products of degree at most 95, which fit in one register: XOR them with the next 16
//    bytes. Each constant is a polynomial of degree below 32; kept in the high 32 bits of a 64-bit
//    half (bit 32 + j for x^(31-j)), it is the multiplier itself. Four registers, each 16 bytes
//    into a 64-byte block, fold by D = 512 and are independent of each other, so the multiplier's
//    latency overlaps; at the end they are folded into one by D = 128, as is every remaining
//    whole 16 bytes.
// 2. Reducing 128 bits to the 32-bit register, R = A·x^32 mod P:
//    a. A·x^32 = H·x^96 + L·x^32 ≡ x·H·(x^95 mod P) + L·x^32 =: T, of degree at most 95 (bits
//       32..127; L·x^32 is L moved 32 bits towards bit 0).
//    b. T = Th·x^64 + Tl with Th of degree below 32 (bits 32..63), so
//       T ≡ x·Th·(x^63 mod P) + Tl =: U, of degree at most 63: one 64-bit half.
//    c. Barrett: U = U1·x^32 + U0. With mu = floor(x^64 / P) (degree 32), the quotient of U by P
//       is exactly floor(U1·mu / x^32) (over GF(2) no correction step is needed: U has degree
//       below 64 = 2·deg P), and R = U0 + (Q·P mod x^32). The 33-bit mu and P are placed with
//       bit 32-d for x^d, so that Q lands in the low 32 bits of the first product and Q·P mod x^32
//       in bits 32..63 of the second.
// 3. Where the processor multiplies four 128-bit lanes with one instruction (VPCLMULQDQ on
//    512-bit registers), inputs of 256 bytes and more start with the same folding four lanes
//    wide (see folded_512), then continue as above.
// Every constant is computed below from P' alone.
//
// Whatever is left (fewer than 16 bytes) continues through zlib from the reduced register, as do
// inputs shorter than one block and every input on processors without the instructions.

namespace dizirev::documents {

namespace {
namespace crc_fold {

constexpr std::uint32_t kReflectedPoly = 0xEDB88320u;
constexpr std::size_t kBlockBytes = 64;
constexpr std::size_t kWideBlockBytes = 256;

// x^n mod P, with bit j holding the coefficient of x^(31-j). Multiplying by x moves every
// coefficient one bit down; the one leaving bit 0 becomes x^32 ≡ P'.
constexpr std::uint32_t x_power_mod_p(unsigned n) {
    std::uint32_t v = 0x8000'0000u;  // x^0
    for (unsigned i = 0; i < n; ++i) {
        v = (v & 1u) != 0 ? (v >> 1) ^ kReflectedPoly : v >> 1;
    }
    return v;
}

// The 64-bit half holding x^n mod P as a multiplier (see 1. above).
constexpr std::uint64_t multiplier(unsigned n) {
    return std::uint64_t{x_power_mod_p(n)} << 32;
}

constexpr std::uint32_t bit_reversed(std::uint32_t v) {
    std::uint32_t r = 0;
    for (int i = 0; i < 32; ++i) {
        r = (r << 1) | ((v >> i) & 1u);
    }
    return r;
}

// P with bit d holding the coefficient of x^d (33 bits).
constexpr std::uint64_t kPolyPlain = (std::uint64_t{1} << 32) | bit_reversed(kReflectedPoly);

// floor(x^64 / P) by long division, bit d for x^d (33 bits). The first step is taken by hand:
// x^64 - x^32·P = P'·x^32 fits in 64 bits.
constexpr std::uint64_t quotient_of_x64() {
    std::uint64_t rest = (kPolyPlain ^ (std::uint64_t{1} << 32)) << 32;
    std::uint64_t q = std::uint64_t{1} << 32;
    for (int i = 63; i >= 32; --i) {
        if (((rest >> i) & 1u) != 0) {
            q |= std::uint64_t{1} << (i - 32);
            rest ^= kPolyPlain << (i - 32);
        }
    }
    return q;
}

// A 33-bit polynomial (bit d for x^d) placed with bit 32-d for x^d (see 2c. above).
constexpr std::uint64_t placed_for_barrett(std::uint64_t plain) {
    std::uint64_t r = 0;
    for (int d = 0; d <= 32; ++d) {
        r |= ((plain >> d) & 1u) << (32 - d);
    }
    return r;
}

constexpr std::uint64_t kFold2048OfH = multiplier(2048 + 63);
constexpr std::uint64_t kFold2048OfL = multiplier(2048 - 1);
constexpr std::uint64_t kFold512OfH = multiplier(512 + 63);
constexpr std::uint64_t kFold512OfL = multiplier(512 - 1);
constexpr std::uint64_t kFold128OfH = multiplier(128 + 63);
constexpr std::uint64_t kFold128OfL = multiplier(128 - 1);
constexpr std::uint64_t kReduce96 = multiplier(95);
constexpr std::uint64_t kReduce64 = multiplier(63);
constexpr std::uint64_t kBarrettMu = placed_for_barrett(quotient_of_x64());
constexpr std::uint64_t kBarrettPoly = placed_for_barrett(kPolyPlain);

// zlib answers 0 for a null buffer (its way of giving the starting value), and an empty span may
// well be one: nothing added leaves the running value as it is.
std::uint32_t through_zlib(std::uint32_t crc, const std::byte* data, std::size_t size) {
    if (size == 0) {
        return crc;
    }
    return static_cast<std::uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(data), size));
}

#if defined(__x86_64__)

#define DIZIREV_CRC_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

DIZIREV_CRC_FOLD_TARGET inline __m128i load16(const std::byte* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// acc·x^D + data, with `k` holding x^(63+D) mod P in its low half and x^(D-1) mod P in its high.
DIZIREV_CRC_FOLD_TARGET inline __m128i fold_onto(__m128i acc, __m128i k, __m128i data) {
    const __m128i high = _mm_clmulepi64_si128(acc, k, 0x00);
    const __m128i low = _mm_clmulepi64_si128(acc, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), data);
}

// The product of two 64-bit halves, as its two halves.
DIZIREV_CRC_FOLD_TARGET inline void multiply(std::uint64_t a, std::uint64_t b, std::uint64_t& lo,
                                             std::uint64_t& hi) {
    const __m128i p = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(a)),
                                           _mm_cvtsi64_si128(static_cast<long long>(b)), 0x00);
    lo = static_cast<std::uint64_t>(_mm_cvtsi128_si64(p));
    hi = static_cast<std::uint64_t>(_mm_extract_epi64(p, 1));
}

// The four registers of the 64-byte folding, covering the last block folded.
struct FourLanes {
    __m128i a0;
    __m128i a1;
    __m128i a2;
    __m128i a3;
};

// The multipliers of one folding distance: the one for H goes where H is, in the low 64 bits.
DIZIREV_CRC_FOLD_TARGET inline __m128i folding_constant(std::uint64_t of_h, std::uint64_t of_l) {
    return _mm_set_epi64x(static_cast<long long>(of_l), static_cast<long long>(of_h));
}

// The first 16 bytes, with zlib's running register XORed into the first four.
DIZIREV_CRC_FOLD_TARGET inline __m128i first16(std::uint32_t crc, const std::byte* data) {
    return _mm_xor_si128(load16(data), _mm_cvtsi32_si128(static_cast<int>(~crc)));
}

// Folds the remaining whole 64-byte blocks onto `lanes`, then every whole 16 bytes, reduces to
// the 32-bit register and passes the last bytes (fewer than 16) to zlib.
DIZIREV_CRC_FOLD_TARGET std::uint32_t finish(FourLanes lanes, const std::byte* data,
                                             std::size_t size) {
    const __m128i k512 = folding_constant(kFold512OfH, kFold512OfL);
    const __m128i k128 = folding_constant(kFold128OfH, kFold128OfL);
    auto [a0, a1, a2, a3] = lanes;
    while (size >= kBlockBytes) {
        a0 = fold_onto(a0, k512, load16(data));
        a1 = fold_onto(a1, k512, load16(data + 16));
        a2 = fold_onto(a2, k512, load16(data + 32));
        a3 = fold_onto(a3, k512, load16(data + 48));
        data += kBlockBytes;
        size -= kBlockBytes;
    }
    __m128i acc = fold_onto(a0, k128, a1);
    acc = fold_onto(acc, k128, a2);
    acc = fold_onto(acc, k128, a3);
    while (size >= 16) {
        acc = fold_onto(acc, k128, load16(data));
        data += 16;
        size -= 16;
    }

    // 2a. T = x·H·(x^95 mod P) + L·x^32.
    const auto h = static_cast<std::uint64_t>(_mm_cvtsi128_si64(acc));
    const auto l = static_cast<std::uint64_t>(_mm_extract_epi64(acc, 1));
    std::uint64_t t_lo = 0;
    std::uint64_t t_hi = 0;
    multiply(h, kReduce96, t_lo, t_hi);
    t_lo ^= l << 32;
    t_hi ^= l >> 32;
    // 2b. U = x·Th·(x^63 mod P) + Tl: the product lies wholly in the high half.
    std::uint64_t unused = 0;
    std::uint64_t u = 0;
    multiply(t_lo, kReduce64, unused, u);
    u ^= t_hi;
    // 2c. Q = floor(U1·mu / x^32), R = U0 + (Q·P mod x^32).
    std::uint64_t q = 0;
    multiply(u & 0xffff'ffffu, kBarrettMu, q, unused);
    std::uint64_t qp = 0;
    multiply(q & 0xffff'ffffu, kBarrettPoly, qp, unused);
    const auto reg = static_cast<std::uint32_t>((u >> 32) ^ (qp >> 32));

    return through_zlib(~reg, data, size);
}

// Needs size >= kBlockBytes.
DIZIREV_CRC_FOLD_TARGET std::uint32_t folded_128(std::uint32_t crc, const std::byte* data,
                                                 std::size_t size) {
    const FourLanes lanes{first16(crc, data), load16(data + 16), load16(data + 32),
                          load16(data + 48)};
    return finish(lanes, data + kBlockBytes, size - kBlockBytes);
}

// 3. The same folding four 128-bit lanes to an instruction: four 512-bit registers, each 64 bytes
// into a 256-byte block, fold by D = 2048 in every lane. Folding the first register onto the
// second by D = 512, lane by lane, and so on to the fourth, leaves four lanes that stand where
// the 64-byte folding's four registers would after the same block, and that takes over from
// there.
#define DIZIREV_CRC_FOLD_512_TARGET __attribute__((target("pclmul,sse4.1,avx512f,vpclmulqdq")))

DIZIREV_CRC_FOLD_512_TARGET inline __m512i fold_onto_512(__m512i acc, __m512i k, __m512i data) {
    // 0x96: the XOR of all three operands.
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(acc, k, 0x00),
                                     _mm512_clmulepi64_epi128(acc, k, 0x11), data, 0x96);
}

// Needs size >= kWideBlockBytes.
DIZIREV_CRC_FOLD_512_TARGET std::uint32_t folded_512(std::uint32_t crc, const std::byte* data,
                                                     std::size_t size) {
    // The masked forms (all lanes taken) because GCC 12 warns that the plain ones read an
    // uninitialised register: they start from an undefined one.
    const __m512i k2048 =
        _mm512_maskz_broadcast_i32x4(0xffff, folding_constant(kFold2048OfH, kFold2048OfL));
    const __m512i k512 =
        _mm512_maskz_broadcast_i32x4(0xffff, folding_constant(kFold512OfH, kFold512OfL));
    __m512i z0 = _mm512_inserti32x4(_mm512_loadu_si512(data), first16(crc, data), 0);
    __m512i z1 = _mm512_loadu_si512(data + 64);
    __m512i z2 = _mm512_loadu_si512(data + 128);
    __m512i z3 = _mm512_loadu_si512(data + 192);
    data += kWideBlockBytes;
    size -= kWideBlockBytes;
    while (size >= kWideBlockBytes) {
        z0 = fold_onto_512(z0, k2048, _mm512_loadu_si512(data));
        z1 = fold_onto_512(z1, k2048, _mm512_loadu_si512(data + 64));
        z2 = fold_onto_512(z2, k2048, _mm512_loadu_si512(data + 128));
        z3 = fold_onto_512(z3, k2048, _mm512_loadu_si512(data + 192));
        data += kWideBlockBytes;
        size -= kWideBlockBytes;
    }
    __m512i z = fold_onto_512(z0, k512, z1);
    z = fold_onto_512(z, k512, z2);
    z = fold_onto_512(z, k512, z3);
    const FourLanes lanes{
        _mm512_maskz_extracti32x4_epi32(0xf, z, 0), _mm512_maskz_extracti32x4_epi32(0xf, z, 1),
        _mm512_maskz_extracti32x4_epi32(0xf, z, 2), _mm512_maskz_extracti32x4_epi32(0xf, z, 3)};
    return finish(lanes, data, size);
}

#undef DIZIREV_CRC_FOLD_512_TARGET
#undef DIZIREV_CRC_FOLD_TARGET

#endif

}  // namespace crc_fold
}  // namespace

Crc32Path crc32_path() {
#if defined(__x86_64__)
    static const Crc32Path path = [] {
        __builtin_cpu_init();
        if (!__builtin_cpu_supports("pclmul") || !__builtin_cpu_supports("sse4.1")) {
            return Crc32Path::zlib;
        }
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq")) {
            return Crc32Path::carryless_512;
        }
        return Crc32Path::carryless_128;
    }();
    return path;
#else
    return Crc32Path::zlib;
#endif
}

std::string_view name(Crc32Path path) {
    switch (path) {
        case Crc32Path::zlib:
            return "zlib";
        case Crc32Path::carryless_128:
            return "carry-less multiply, 128 bits";
        case Crc32Path::carryless_512:
            return "carry-less multiply, 512 bits";
    }
    return "?";
}

std::uint32_t crc32_update(Crc32Path path, std::uint32_t crc, std::span<const std::byte> bytes) {
#if defined(__x86_64__)
    path = std::min(path, crc32_path());
    if (bytes.size() >= crc_fold::kBlockBytes) {
        if (path == Crc32Path::carryless_512 && bytes.size() >= crc_fold::kWideBlockBytes) {
            return crc_fold::folded_512(crc, bytes.data(), bytes.size());
        }
        if (path != Crc32Path::zlib) {
            return crc_fold::folded_128(crc, bytes.data(), bytes.size());
        }
    }
#else
    (void)path;
#endif
    return crc_fold::through_zlib(crc, bytes.data(), bytes.size());
}

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::byte> bytes) {
    return crc32_update(crc32_path(), crc, bytes);
}

}  // namespace dizirev::documents
