#pragma once

// The layer rule of the source tree: a file includes only from its own layer and from the layers
// its own may depend on. Each folder of the architecture's layer table is listed here, including
// those that have no sources yet, so that a new folder is checked from its first file on.
//
// The scan reads every C and C++ source below a root, except hidden folders, build trees (a folder
// holding a CMakeCache.txt) and the folders that may include anything (benchmarks, test helpers).
// A test suite tests/<name>/ stands on the layer of the folder it tests (tests/engine_core tests
// engine/core) and may also include the shared test helpers and its own files. A source in a
// folder the table does not know is reported too: a new folder joins the table before it holds
// code.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace dizirev::test_support {

struct Layer {
    std::string_view folder;  // rooted at the repository; a file belongs to its longest folder
    std::vector<std::string_view> may_include;
};

// The layer table, bottom first. Each list also holds what the layers it names stand on (studio
// stands on kit, so it may include base and renderer, whose frame output is the toolkit's render
// format), except where the table narrows it: the plug-in takes
// app's state and views only, so those two may not include the rest of app (its window shell).
inline const std::vector<Layer>& layer_table() {
    static const std::vector<Layer> table = {
        {"base", {}},
        {"dsp", {}},
        {"renderer", {}},
        {"engine/core", {"base", "dsp"}},
        {"documents", {"base", "dsp", "engine/core"}},
        {"engine", {"base", "dsp", "renderer", "engine/core", "documents"}},
        {"kit", {"base", "renderer"}},
        {"updater", {"base", "renderer", "kit"}},
        {"studio", {"base", "renderer", "kit", "dsp"}},
        {"plugin",
         {"base", "dsp", "renderer", "engine/core", "documents", "engine", "kit", "studio",
          "app/state", "app/views"}},
        {"app/state",
         {"base", "dsp", "renderer", "engine/core", "documents", "engine", "kit", "studio",
          "updater", "app/views"}},
        {"app/views",
         {"base", "dsp", "renderer", "engine/core", "documents", "engine", "kit", "studio",
          "updater", "app/state"}},
        {"app",
         {"base", "dsp", "renderer", "engine/core", "documents", "engine", "kit", "studio",
          "updater", "app/state", "app/views"}},
    };
    return table;
}

// Folders whose sources may include from any layer, and that no layer may include from except as
// the test suites do: benchmarks, the shared test helpers and this rule's own test.
inline constexpr std::string_view kFreeFolders[] = {"bench", "tests/support", "tests/layers"};
inline constexpr std::string_view kSharedTestHelpers = "tests/support";

struct LayerViolation {
    std::string file;      // rooted at the repository
    std::size_t line = 0;  // 1-based
    std::string text;      // what is wrong

    [[nodiscard]] std::string message() const {
        return file + ":" + std::to_string(line) + ": " + text;
    }
};

struct LayerScan {
    std::vector<std::string> files;  // every source read, rooted at the repository, sorted
    std::vector<LayerViolation> violations;
};

namespace layer_detail {

inline bool within(std::string_view path, std::string_view folder) {
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

inline bool is_source(const std::filesystem::path& path) {
    static constexpr std::string_view kEndings[] = {".c",  ".cc",  ".cpp", ".cxx", ".h",
                                                    ".hh", ".hpp", ".hxx", ".inl", ".ipp"};
    const std::string ext = path.extension().string();
    return std::find(std::begin(kEndings), std::end(kEndings), ext) != std::end(kEndings);
}

// The layer a path belongs to: the longest table folder that holds it.
inline const Layer* layer_of(std::string_view path) {
    const Layer* found = nullptr;
    for (const Layer& layer : layer_table()) {
        if (within(path, layer.folder) &&
            (found == nullptr || layer.folder.size() > found->folder.size())) {
            found = &layer;
        }
    }
    return found;
}

inline const Layer* layer_named(std::string_view folder) {
    for (const Layer& layer : layer_table()) {
        if (layer.folder == folder) {
            return &layer;
        }
    }
    return nullptr;
}

inline bool is_free(std::string_view path) {
    return std::any_of(std::begin(kFreeFolders), std::end(kFreeFolders),
                       [&](std::string_view f) { return within(path, f); });
}

// The suite folder "tests/<name>" of a test source, if it is one.
inline std::optional<std::string> suite_of(std::string_view path) {
    if (!within(path, "tests")) {
        return std::nullopt;
    }
    const std::size_t slash = path.find('/', 6);
    if (slash == std::string_view::npos) {
        return std::nullopt;  // a file directly in tests/
    }
    return std::string(path.substr(0, slash));
}

// The folder a suite tests: tests/engine_core tests engine/core.
inline std::string tested_folder(std::string_view suite) {
    std::string folder(suite.substr(6));
    std::replace(folder.begin(), folder.end(), '_', '/');
    return folder;
}

// Whether an include path names one of our folders by its first component.
inline bool names_our_folder(std::string_view include) {
    const std::string_view first = include.substr(0, include.find('/'));
    if (first.size() == include.size()) {
        return false;
    }
    if (first == "tests") {
        return true;
    }
    for (const Layer& layer : layer_table()) {
        if (layer.folder.substr(0, layer.folder.find('/')) == first) {
            return true;
        }
    }
    return std::any_of(std::begin(kFreeFolders), std::end(kFreeFolders),
                       [&](std::string_view f) { return f.substr(0, f.find('/')) == first; });
}

// The included file rooted at the repository, or nothing for a header that is not ours. Quoted
// includes are also looked up beside the including file.
inline std::optional<std::string> resolve(const std::filesystem::path& root,
                                          const std::string& file, char opening,
                                          const std::string& include) {
    if (opening == '"') {
        const std::filesystem::path beside =
            (std::filesystem::path(file).parent_path() / include).lexically_normal();
        std::error_code ec;
        if (std::filesystem::is_regular_file(root / beside, ec)) {
            return beside.generic_string();
        }
    }
    if (names_our_folder(include)) {
        return std::filesystem::path(include).lexically_normal().generic_string();
    }
    return std::nullopt;
}

inline std::string listing(const std::vector<std::string_view>& folders) {
    if (folders.empty()) {
        return "nothing of ours";
    }
    std::string text;
    for (const std::string_view f : folders) {
        text += text.empty() ? "" : ", ";
        text += f;
    }
    return text;
}

inline void check_file(const std::filesystem::path& root, const std::string& file,
                       std::vector<LayerViolation>& out) {
    if (is_free(file)) {
        return;
    }
    // The layer whose rule applies, and the test suite's own folder for a test source.
    const std::optional<std::string> suite = suite_of(file);
    const Layer* layer = nullptr;
    if (suite) {
        layer = layer_named(tested_folder(*suite));
        if (layer == nullptr) {
            out.push_back({file, 0,
                           "test suite " + *suite + " tests no folder of the layer table (" +
                               tested_folder(*suite) + ")"});
            return;
        }
    } else {
        layer = layer_of(file);
        if (layer == nullptr) {
            out.push_back({file, 0, "the folder is not in the layer table"});
            return;
        }
    }

    static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
    std::ifstream in(root / file);
    std::string text;
    std::size_t line = 0;
    while (std::getline(in, text)) {
        ++line;
        std::smatch m;
        if (!std::regex_search(text, m, kInclude)) {
            continue;
        }
        const std::optional<std::string> target = resolve(root, file, m[1].str()[0], m[2].str());
        if (!target) {
            continue;
        }
        if (suite && (within(*target, *suite) || within(*target, kSharedTestHelpers))) {
            continue;
        }
        const Layer* to = layer_of(*target);
        const std::string where = "includes \"" + m[2].str() + "\"";
        if (to == nullptr) {
            out.push_back({file, line,
                           where + ", which is in no layer a " + std::string(layer->folder) +
                               " source may include from"});
            continue;
        }
        if (to == layer || std::find(layer->may_include.begin(), layer->may_include.end(),
                                     to->folder) != layer->may_include.end()) {
            continue;
        }
        out.push_back({file, line,
                       where + " from " + std::string(to->folder) + "; " +
                           std::string(layer->folder) +
                           " may include from: " + listing(layer->may_include)});
    }
}

}  // namespace layer_detail

// Every source below `root` checked against the layer table.
inline LayerScan scan_layers(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    LayerScan scan;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& path = it->path();
        if (it->is_directory(ec)) {
            if (path.filename().string().starts_with(".") ||
                fs::exists(path / "CMakeCache.txt", ec)) {
                it.disable_recursion_pending();
            }
            continue;
        }
        if (it->is_regular_file(ec) && layer_detail::is_source(path)) {
            scan.files.push_back(path.lexically_relative(root).generic_string());
        }
    }
    std::sort(scan.files.begin(), scan.files.end());
    for (const std::string& file : scan.files) {
        layer_detail::check_file(root, file, scan.violations);
    }
    return scan;
}

}  // namespace dizirev::test_support
