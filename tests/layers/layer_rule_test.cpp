/*
 * Feeds the include scanner real and invented source trees and checks the violations it reports.
 * The first test scans the repository and fails once per violation. The others go through
 * scan_tree, which writes a case's files into a scratch folder, scans it and hands back the
 * result. A scan carries the files it read and the violations it found; both matter, since a scan
 * that read nothing would also report no violations.
 */
#include "tests/layers/layer_rule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.hpp"

namespace {

using dizirev::test_support::LayerScan;
using dizirev::test_support::scan_layers;
using dizirev::test_support::ScratchDir;
using dizirev::test_support::write_file;

// The repository's own tree: every include stays in its layer or goes down the table.
TEST(LayerRule, TheTreeIncludesOnlyDownTheLayerTable) {
    // DIZIREV_SOURCE_DIR has to name the root of the tree, because the file names looked up below
    // are relative to it.
    const LayerScan scan = scan_layers(DIZIREV_SOURCE_DIR);
    // The scan did read the tree: a library header, a test and this file are among what it read.
    for (const char* file :
         {"dsp/params.hpp", "tests/dsp/params_test.cpp", "tests/layers/layer_rule_test.cpp"}) {
        // binary_search needs scan.files in ascending string order; in an unsorted list it could
        // miss a file that is there. EXPECT lets the loop go on, so each missing file is named.
        EXPECT_TRUE(std::binary_search(scan.files.begin(), scan.files.end(), std::string(file)))
            << file;
    }
    // One failure per violation, so a single run lists every offending include.
    for (const auto& v : scan.violations) {
        ADD_FAILURE() << v.message();
    }
}

// One small tree and the number of violations the scan must find in it.
struct TreeCase {
    // Label for the failure output; it has no effect on the scan.
    const char* what;
    // Files to write (path rooted at the tree, content); the first one is the file looked at.
    std::vector<std::pair<std::string, std::string>> files;
    // Total over all files of the tree, not just the first one.
    std::size_t violations;
};

// Writes the case's files to disk and scans them. The result is returned by value, so callers can
// read it after the scratch folder object has gone out of scope.
LayerScan scan_tree(const TreeCase& c) {
    const ScratchDir root("dizirev-layers");
    for (const auto& [path, content] : c.files) {
        // The paths must be relative: joining an absolute path with operator/ would discard the
        // scratch root and write outside it.
        const std::filesystem::path full = root.path() / path;
        // Paths such as build/gen/dsp/x.cpp need several levels of folders. A folder that already
        // exists is no error, so two files may share one.
        std::filesystem::create_directories(full.parent_path());
        write_file(full, content);
    }
    // The scan finishes before root is destroyed, so the files are still there while they are
    // read.
    return scan_layers(root.path());
}

TEST(LayerRule, FindsEveryIncludeThatGoesUp) {
    // Most cases write only the including file, so the layer has to be worked out from the include
    // path even when the target does not exist. Cases may mix allowed and forbidden includes:
    // app/shell/entry.cpp has three and expects 1, for the plug-in alone. A folder outside the
    // table is a violation by itself, as widgets/button.cpp shows with nothing but <vector>. The
    // cases expecting 0 catch a rule that has become too strict.
    const TreeCase cases[] = {
        {"the DSP library reaching up into the engine",
         {{"dsp/mixbus/chain.cpp", "#include \"engine/core/track.hpp\"\n"}},
         1},
        {"the engine's plain parts standing on base and DSP",
         {{"engine/core/render.cpp",
           "#include \"base/thread.hpp\"\n#include \"dsp/params.hpp\"\n#include <vector>\n"}},
         0},
        {"the engine's services on the documents below them",
         {{"engine/api/run.cpp", "#include \"documents/project_io.hpp\"\n"}},
         0},
        {"documents reaching up into the engine's services",
         {{"documents/project_io.cpp", "#  include \"engine/api/acceptance.hpp\"\n"}},
         1},
        {"an angle-bracket include of ours is checked the same",
         {{"base/thread.cpp", "#include <dsp/params.hpp>\n#include <fmt/format.h>\n"}},
         1},
        {"a relative include that climbs out of its folder",
         {{"documents/schemas/state.cpp", "#include \"../../engine/files.hpp\"\n"},
          {"engine/files.hpp", ""}},
         1},
        {"a relative include beside the file",
         {{"dsp/mixbus/chain.cpp", "#include \"../params.hpp\"\n#include \"tone.hpp\"\n"},
          {"dsp/params.hpp", ""},
          {"dsp/mixbus/tone.hpp", ""}},
         0},
        {"the plug-in on app's state and views",
         {{"plugin/view.cpp",
           "#include \"app/state/state.hpp\"\n#include \"app/views/main.hpp\"\n"}},
         0},
        {"the plug-in on app's window shell",
         {{"plugin/view.cpp", "#include \"app/shell/entry.hpp\"\n"}},
         1},
        {"app's views on app's window shell, which the plug-in would then pull in",
         {{"app/views/main.cpp", "#include \"app/shell/entry.hpp\"\n"}},
         1},
        {"app on everything but the plug-in",
         {{"app/shell/entry.cpp",
           "#include \"engine/api/acceptance.hpp\"\n#include "
           "\"updater/check.hpp\"\n#include \"plugin/instance.hpp\"\n"}},
         1},
        {"the toolkit layer reaching up into the studio widgets",
         {{"kit/tk/ui.cpp", "#include \"studio/meter.hpp\"\n#include \"base/repaint.hpp\"\n"}},
         1},
        {"the studio on kit, DSP and what kit stands on",
         {{"studio/meter.cpp",
           "#include \"kit/tk/ui.hpp\"\n#include \"dsp/fft.hpp\"\n#include "
           "\"base/repaint.hpp\"\n"}},
         0},
        {"the studio on the engine",
         {{"studio/meter.cpp", "#include \"engine/core/track.hpp\"\n"}},
         1},
        {"the updater on the studio",
         {{"updater/check.cpp", "#include \"kit/tk/ui.hpp\"\n#include \"studio/meter.hpp\"\n"}},
         1},
        {"the renderer on base", {{"renderer/raster.cpp", "#include \"base/thread.hpp\"\n"}}, 1},
        {"the toolkit layer on the renderer's frame output, its render format",
         {{"kit/tk/draw_data.cpp", "#include \"renderer/frame_output.hpp\"\n"},
          {"kit/gallery/software.cpp", "#include \"renderer/frame/pipeline.hpp\"\n"}},
         0},
        {"the renderer on the toolkit layer",
         {{"renderer/frame_output.hpp", "#include \"kit/tk/color.hpp\"\n"}},
         1},
        {"a library on the test helpers",
         {{"base/thread.cpp", "#include \"tests/support/files.hpp\"\n"}},
         1},
        {"a test suite on its folder, the layers below, the helpers and its own files",
         {{"tests/engine_core/render_test.cpp",
           "#include \"engine/core/render.hpp\"\n#include \"dsp/params.hpp\"\n"
           "#include \"tests/support/files.hpp\"\n#include \"tests/engine_core/fixture.hpp\"\n"}},
         0},
        {"a test suite above the folder it tests",
         {{"tests/dsp/chain_test.cpp", "#include \"engine/core/render.hpp\"\n"}},
         1},
        {"a test suite on another suite's files",
         {{"tests/dsp/chain_test.cpp", "#include \"tests/plugin/host.hpp\"\n"}},
         1},
        {"a test suite for a folder the table does not know",
         {{"tests/widgets/button_test.cpp", "#include <vector>\n"}},
         1},
        {"a source in a folder the table does not know",
         {{"widgets/button.cpp", "#include <vector>\n"}},
         1},
        {"benchmarks and test helpers may include anything",
         {{"bench/chain.cpp", "#include \"plugin/instance.hpp\"\n"},
          {"tests/support/host.hpp", "#include \"plugin/instance.hpp\"\n"}},
         0},
        {"build trees and hidden folders are not read",
         {{"build/CMakeCache.txt", ""},
          {"build/gen/dsp/x.cpp", "#include \"plugin/instance.hpp\"\n"},
          {".cache/dsp/x.cpp", "#include \"plugin/instance.hpp\"\n"}},
         0},
    };
    for (const TreeCase& c : cases) {
        // Stays in force until the end of this loop pass, so the checks below name the case they
        // belong to.
        SCOPED_TRACE(c.what);
        const LayerScan scan = scan_tree(c);
        // Not an ASSERT: with a wrong count, the loop below can still show which violations were
        // reported.
        EXPECT_EQ(scan.violations.size(), c.violations);
        for (const auto& v : scan.violations) {
            SCOPED_TRACE(v.message());
            // A violation belongs to the file holding the include, never to its target:
            // engine/files.hpp in the climbing case is written empty and must not be blamed.
            // front() also means that a case needs at least one file.
            EXPECT_EQ(v.file, c.files.front().first);
        }
    }
}

// The report says where and what: file and line, the include as written, and what is allowed.
TEST(LayerRule, AViolationNamesItsLineAndTheLayersAllowed) {
    // Only the files matter here; scan_tree reads neither the label nor the expected count, so the
    // label can stay empty.
    const LayerScan scan =
        scan_tree({"",
                   {{"engine/core/track.cpp",
                     "// a track\n#include <cmath>\n#include \"documents/x.hpp\"\n"}},
                   1});
    // Has to stop the test on a mismatch, because the next check indexes the first violation.
    ASSERT_EQ(scan.violations.size(), 1u);
    EXPECT_EQ(scan.violations[0].message(),
              "engine/core/track.cpp:3: includes \"documents/x.hpp\" from documents; engine/core "
              "may include from: base, dsp");
}

}  // namespace
