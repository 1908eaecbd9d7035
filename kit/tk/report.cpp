/*
 * Passes each violation to the hook held in one process-wide slot. A mutex guards only the
 * exchange or copy of the shared pointer, so the hook itself runs unlocked.
 */
#include "kit/tk/report.hpp"

#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace dizirev::tk {

namespace {

// The message is a view that need not end in a null character, so its length is passed to the
// format.
void write_to_stderr(const InvariantReport& r) {
    std::fprintf(stderr, "%s:%u: invariant violated: %.*s\n", r.where.file_name(),
                 static_cast<unsigned>(r.where.line()), static_cast<int>(r.message.size()),
                 r.message.data());
}

struct HookSlot {
    std::mutex lock;
    std::shared_ptr<const ReportHook> hook = std::make_shared<const ReportHook>(write_to_stderr);
};

HookSlot& slot() {
    // Built on first use, so it also works during static initialisation.
    static HookSlot s;
    return s;
}

}  // namespace

ReportHook set_report_hook(ReportHook hook) {
    auto next =
        std::make_shared<const ReportHook>(hook ? std::move(hook) : ReportHook(write_to_stderr));
    HookSlot& s = slot();
    std::lock_guard guard(s.lock);
    std::shared_ptr<const ReportHook> previous = std::exchange(s.hook, std::move(next));
    return *previous;
}

void report_invariant(std::string_view message, std::source_location where) {
    std::shared_ptr<const ReportHook> hook;
    {
        HookSlot& s = slot();
        std::lock_guard guard(s.lock);
        // This copy keeps the hook alive if another thread replaces it during the call.
        hook = s.hook;
    }
    // Called outside the lock, so a hook may install another one.
    (*hook)(InvariantReport{message, where});
}

}  // namespace dizirev::tk
