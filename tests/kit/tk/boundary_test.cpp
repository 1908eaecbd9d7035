// Kit, studio and app code talk to kit/tk only: no source outside kit/tk (and the toolkit's own
// tests) includes an ImGui header, so the toolkit can be upgraded or replaced in one place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(ToolkitBoundary, NoImGuiIncludeOutsideKitTk) {
    const fs::path root = DIZIREV_SOURCE_DIR;
    std::vector<std::string> offenders;
    for (const char* top : {"app", "base", "bench", "documents", "dsp", "engine", "kit", "plugin",
                            "renderer", "studio", "updater"}) {
        const fs::path dir = root / top;
        if (!fs::exists(dir))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp" && ext != ".h"))
                continue;
            const std::string rel = fs::relative(entry.path(), root).string();
            if (rel.starts_with("kit/tk/"))
                continue;
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);)
                if (line.starts_with("#include") && line.find("imgui") != std::string::npos)
                    offenders.push_back(rel + ": " + line);
        }
    }
    EXPECT_TRUE(offenders.empty()) << ::testing::PrintToString(offenders);
}

}  // namespace
