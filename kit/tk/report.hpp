// Reports of violated internal invariants: where the toolkit or the kit notices a state that
// should never occur, it reports it with the source location through one process-wide hook, and
// carries on. These reports are for developers; they are not the error values users meet.
//
// The hook starts as a writer to standard error. Whoever installs a hook gets the previous one
// back and may wrap it. Installing and reporting are safe from any thread; the hook runs on the
// reporting thread and must not report again.
#pragma once

#include <functional>
#include <source_location>
#include <string_view>

namespace dizirev::tk {

struct InvariantReport {
    std::string_view message;
    std::source_location where;
};

using ReportHook = std::function<void(const InvariantReport&)>;

// Installs `hook` (an empty one restores the writer to standard error); returns the hook that was
// installed before.
ReportHook set_report_hook(ReportHook hook);

void report_invariant(std::string_view message,
                      std::source_location where = std::source_location::current());

}  // namespace dizirev::tk
