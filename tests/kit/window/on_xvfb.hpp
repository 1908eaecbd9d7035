// The window tests' fixture: points DISPLAY at the Xvfb server that the kit_xvfb CTest fixture
// started, and opens windows on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "kit/tk/shell/window.hpp"

namespace dizirev::tk {

// Points DISPLAY at the fixture's server.
class OnXvfb : public ::testing::Test {
  protected:
    void SetUp() override {
        std::ifstream in(std::string(DIZIREV_XVFB_DIR) + "/display");
        std::string number;
        in >> number;
        if (number.empty())
            GTEST_FAIL() << "the kit_xvfb fixture did not start an X server";
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
    }

    static std::unique_ptr<Window> open(WindowOptions options) {
        auto w = Window::open(std::move(options));
        EXPECT_TRUE(w.has_value()) << (w ? "" : w.error().message());
        return w ? std::move(*w) : nullptr;
    }
};

}  // namespace dizirev::tk
