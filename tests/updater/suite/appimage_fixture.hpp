#pragma once

// Fake AppImages: an ELF header with the AppImage type magic at bytes 8 to 10, then content.

#include <string>

#include "base/sha256.hpp"
#include "updater/release/records.hpp"

namespace dizirev::updater::testing {

inline std::string fake_appimage(const std::string& content, char type = 0x02) {
    std::string bytes = {'\x7F', 'E', 'L', 'F', '\x02', '\x01', '\x01', '\x00', 'A', 'I', type};
    bytes += std::string(5, '\0');
    return bytes + content;
}

// The release record of `bytes` as the version 1.2.0 installer.
inline Download release_of(const std::string& bytes, const std::string& url = "https://d/x") {
    return Download{
        "1.2.0",      "dizirev-1.2.0-linux-x64.AppImage",
        bytes.size(), base::sha256_hex(std::as_bytes(std::span(bytes.data(), bytes.size()))),
        url,          "linux-x64",
        "x86_64",     "appimage"};
}

}  // namespace dizirev::updater::testing
