// The display of the X server that the window tests' CTest fixture (tests/kit/xvfb-fixture)
// started for this run of ctest. The fixture keeps its state in a folder of its own under the
// fixture's directory, named after the process that runs both the fixture and the tests (ctest,
// or by hand the shell): two runs in one build directory never share a server.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace dizirev::test_support {

// The display number (without its colon) the fixture under `dir` started for this run; empty when
// it started none.
inline std::string fixture_display_number(const std::filesystem::path& dir) {
    std::ifstream in(dir / ("run-" + std::to_string(::getppid())) / "display");
    std::string number;
    in >> number;
    return number;
}

}  // namespace dizirev::test_support
