// An X server of a test's or a bench's own: Xvfb picks a free display number and reports it once
// it accepts clients, so that sessions can run side by side without sharing a screen (each finds
// its program's window as the largest one of its own server, tests/support/program_window.hpp).
// Shared by the scripted sessions of the real program and the benches that start a window.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace dizirev::test_support {

// The strings' characters as the argument or environment vector that posix_spawn takes: one
// pointer each, then a null one. Valid while the strings live unchanged.
inline std::vector<char*> null_ended(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Xvfb with one screen of `screen` ("WIDTHxHEIGHTxDEPTH"); stopped with the object. The default
// holds the program's launch size (1180 × 760) whole: on a smaller screen its first start fits
// the window to the screen, and the sessions' places in the window would move.
class OwnDisplay {
  public:
    explicit OwnDisplay(const std::string& screen = "1600x1200x24") {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        std::vector<std::string> args = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                         "-screen",   "0",          screen,
                                         "-nolisten", "tcp"};
        const std::vector<char*> argv = null_ended(args);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The number comes once the server accepts clients; the pipe ends if it fails first.
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
        ::close(fds[0]);
        if (!number.empty())
            name_ = ":" + number;
    }
    ~OwnDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            (void)waitpid(pid_, nullptr, 0);
        }
    }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    // ":N", or empty when the server did not start.
    [[nodiscard]] const std::string& name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace dizirev::test_support
