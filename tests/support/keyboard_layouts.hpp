// A keymap of several keyboard layouts on a test's X server, as a desktop sets it for a user who
// writes in more than one script ("us,ru": the first group Latin, the second Cyrillic).
#pragma once

#include <cstdlib>
#include <string>

namespace dizirev::test_support {

// Sets the keymap of the X server `display` (":N") to `layouts` through setxkbmap. The server
// keeps it only while a client is connected (it goes back to its own keymap when its last client
// leaves): set it while the test holds a connection. Whether it was set.
inline bool set_keyboard_layouts(const std::string& display, const std::string& layouts) {
    const std::string command = "setxkbmap -display " + display + " -layout " + layouts;
    return std::system(command.c_str()) == 0;
}

}  // namespace dizirev::test_support
