/*
 * Passes the arguments after the program name to run_program as views into argv and returns its
 * exit code.
 */
#include <iostream>
#include <string_view>
#include <vector>

#include "app/shell/entry.hpp"

int main(int argc, char** argv) {
    std::vector<std::string_view> args;
    args.reserve(argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    return dizirev::app::run_program(args, std::cout, std::cerr);
}
