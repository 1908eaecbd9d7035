/*
 * Reports a worker's fatal fault on standard error, then aborts the whole process.
 */
#include "engine/core/worker.hpp"

#include <cstdio>
#include <cstdlib>

namespace dizirev::engine {

void end_program_on_worker_fault(std::string_view worker, std::string_view what) noexcept {
    // A string_view need not be null-terminated, so the precision bounds each read.
    std::fprintf(stderr, "dizirev: the worker \"%.*s\" stopped on an internal fault: %.*s\n",
                 static_cast<int>(worker.size()), worker.data(), static_cast<int>(what.size()),
                 what.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace dizirev::engine
