#pragma once

// The local HTTPS server of the updater's tests (https_server.py): started per test in a scratch
// folder, with its own test authority, answering from a plan the test writes and logging every
// request so that tests can count them.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "updater/release/http.hpp"

extern char** environ;

namespace dizirev::updater::testing {

class TestServer {
  public:
    explicit TestServer(const std::filesystem::path& dir) : dir_(dir) {
        std::filesystem::create_directories(dir_);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::string python = DIZIREV_PYTHON;
        std::string script = DIZIREV_TEST_HTTPS_SERVER;
        std::string folder = dir_.string();
        char* argv[] = {python.data(), script.data(), folder.data(), nullptr};
        const int error = ::posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (error != 0) {
            ::close(out[0]);
            throw std::runtime_error("cannot start the test server");
        }
        std::string line;
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n') {
            line.push_back(c);
        }
        ::close(out[0]);
        port_ = std::atoi(line.c_str());
        if (port_ <= 0) {
            stop();
            throw std::runtime_error("the test server did not start");
        }
    }
    ~TestServer() { stop(); }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    [[nodiscard]] std::string origin() const {
        return "https://127.0.0.1:" + std::to_string(port_);
    }
    [[nodiscard]] std::filesystem::path ca_file() const { return dir_ / "ca.pem"; }

    // Settings that reach this server, with short limits for tests that wait on one.
    [[nodiscard]] ClientSettings settings() const {
        ClientSettings s;
        s.endpoints = ReleaseEndpoints{origin(), origin()};
        s.test_ca_file = ca_file().string();
        // A test that meets a silent server by mistake fails in half a minute instead of waiting
        // out the real limits; tests that hold a stalled transfer open (and end it by cancelling)
        // need it to outlast their own steps many times over on a loaded machine.
        s.connect_limit = std::chrono::seconds(30);
        s.read_limit = std::chrono::seconds(30);
        return s;
    }

    // `plan` is the JSON object of routes described in https_server.py.
    void set_plan(const std::string& plan) const {
        test_support::write_file(dir_ / "plan.json", plan);
    }
    void put_body(const std::string& name, const std::string& bytes) const {
        test_support::write_file(dir_ / name, bytes);
    }
    [[nodiscard]] std::vector<std::string> requests() const {
        std::vector<std::string> lines;
        std::istringstream in(test_support::read_file(dir_ / "requests.log"));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

  private:
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace dizirev::updater::testing
