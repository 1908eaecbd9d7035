/*
 * Makes random UUIDs and converts them between 16 bytes and text. Parsing uses the length of the
 * text to recognise and strip a wrapper, then packs two hexadecimal digits into each byte.
 * Formatting walks the bytes in the same order, so an id prints in one lowercase form whichever
 * form it was read from.
 */
#include "documents/schemas/uuid.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <random>

namespace dizirev::documents {

namespace {

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit; 'b' and 'B' both give 11.
int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::unexpected<std::string> failed(std::string reason) {
    return std::unexpected("UUID parsing failed: " + std::move(reason));
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

Uuid Uuid::random_v4() {
    Uuid id;
    std::size_t filled = 0;
    while (filled < id.bytes.size()) {
        // The call may deliver fewer bytes than asked for, so each round requests only the rest.
        // An interrupted call is repeated.
        const ssize_t n = getrandom(id.bytes.data() + filled, id.bytes.size() - filled, 0);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            // On any other error the standard library's source fills all 16 bytes, including those
            // already received.
            std::random_device device;
            for (auto& byte : id.bytes) {
                byte = static_cast<std::uint8_t>(device());
            }
            break;
        }
    }
    // The low four bits stay random: 0xAB becomes 0x4B, so the 13th digit of the text is 4.
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);  // version 4
    // The top two bits become 10: 0xFF turns into 0xBF, and the 17th digit is 8, 9, a or b.
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return id;
}

std::expected<Uuid, std::string> Uuid::parse(std::string_view text) {
    static constexpr std::string_view kUrnPrefix = "urn:uuid:";
    bool hyphenated = false;
    if (text.size() == 32) {
        hyphenated = false;
    } else if (text.size() == 36) {
        hyphenated = true;
    } else if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
        text = text.substr(1, 36);
        hyphenated = true;
    } else if (text.size() == 45 && equals_ignoring_case(text.substr(0, 9), kUrnPrefix)) {
        text = text.substr(9);
        hyphenated = true;
    } else {
        return failed("invalid length " + std::to_string(text.size()) +
                      ", expected 32 digits, 36 characters, braces or the urn:uuid: prefix");
    }
    // Each accepted form leaves exactly 32 digits, either 32 bare ones or 36 characters less 4
    // hyphens, so `digit / 2` stays within 0..15.
    Uuid id;
    std::size_t digit = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
            if (c != '-') {
                return failed("expected '-' at position " + std::to_string(i));
            }
            continue;
        }
        const int v = hex_value(c);
        if (v < 0) {
            // The position counts from the start of the text left after a brace or prefix was
            // removed.
            return failed("invalid character at position " + std::to_string(i));
        }
        // An even digit fills the high half and an odd one the low half: '4' then 'b' give 0x40,
        // then 0x4B. This relies on the bytes starting at zero.
        id.bytes[digit / 2] =
            static_cast<std::uint8_t>(id.bytes[digit / 2] | (v << (digit % 2 == 0 ? 4 : 0)));
        ++digit;
    }
    return id;
}

std::string Uuid::to_string() const {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Two digits per byte put these hyphens after 8, 12, 16 and 20 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += '-';
        }
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0x0F];
    }
    return out;
}

}  // namespace dizirev::documents
