/*
 * Passes a job's fractions to one shared callable and turns its stop answer into an error.
 */
#include "documents/stream/progress.hpp"

#include <utility>

namespace dizirev::documents {

Progress::Progress() : fn_(std::make_shared<const Fn>([](float) { return true; })) {}

Progress::Progress(Fn fn) : fn_(std::make_shared<const Fn>(std::move(fn))) {}

bool Progress::report(float fraction) const {
    return (*fn_)(fraction);
}

std::expected<void, IoError> Progress::check(float fraction) const {
    if (!report(fraction)) {
        return std::unexpected(io_cancelled());
    }
    return {};
}

Progress scaled_progress(Progress parent, float offset, float scale) {
    return Progress([parent = std::move(parent), offset, scale](float x) {
        // With offset 0.5 and scale 0.25, 0.4 reaches the parent as 0.6; its stop answer comes
        // back unchanged.
        return parent.report(x * scale + offset);
    });
}

}  // namespace dizirev::documents
