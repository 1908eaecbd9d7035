#pragma once

// Feed replies for the tests, built from raw JSON member values so that a case can change one of
// them (type included) and leave the rest valid.

#include <string>

#include "updater/release/records.hpp"

namespace dizirev::updater::testing {

inline const std::string kDigest(64, 'a');

inline std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

struct DownloadFields {
    std::string version = quoted("1.2.0");
    std::string file_name = quoted("dizirev-1.2.0-linux-x64.AppImage");
    std::string size = "1234";
    std::string sha256 = quoted(kDigest);
    std::string url;  // empty: the downloads address of `download_origin`
    std::string platform = quoted("linux-x64");
    std::string arch = quoted("x86_64");
    std::string kind = quoted("appimage");
    std::string extra;  // members appended as they are, with a leading comma

    [[nodiscard]] std::string json(const std::string& download_origin) const {
        const std::string address =
            url.empty()
                ? quoted(download_origin + "/downloads/dizirev/dizirev-1.2.0-linux-x64.AppImage")
                : url;
        return R"({"version":)" + version + R"(,"fileName":)" + file_name + R"(,"size":)" + size +
               R"(,"sha256":)" + sha256 + R"(,"url":)" + address + R"(,"platform":)" + platform +
               R"(,"arch":)" + arch + R"(,"kind":)" + kind + extra + "}";
    }
};

struct ReplyFields {
    std::string product = quoted("dizirev");
    std::string current = quoted("0.1.1");
    std::string latest = quoted("1.2.0");
    std::string channel = quoted("stable");
    std::string available = "true";
    std::string download;  // empty: `fields` below; "-" leaves the key out
    DownloadFields fields;
    std::string extra;

    [[nodiscard]] std::string json(const std::string& download_origin) const {
        std::string out = R"({"product":)" + product + R"(,"currentVersion":)" + current +
                          R"(,"latestVersion":)" + latest + R"(,"channel":)" + channel +
                          R"(,"updateAvailable":)" + available;
        if (download != "-") {
            out += R"(,"download":)" + (download.empty() ? fields.json(download_origin) : download);
        }
        return out + extra + "}";
    }
};

// The record the default fields describe.
inline Download default_download(const std::string& download_origin) {
    return Download{"1.2.0",
                    "dizirev-1.2.0-linux-x64.AppImage",
                    1234,
                    kDigest,
                    download_origin + "/downloads/dizirev/dizirev-1.2.0-linux-x64.AppImage",
                    "linux-x64",
                    "x86_64",
                    "appimage"};
}

}  // namespace dizirev::updater::testing
