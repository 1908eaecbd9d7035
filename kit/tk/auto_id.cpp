/*
 * Keeps one counter per salted scope id in the kit's memory and derives each new id from it.
 */
#include "kit/tk/auto_id.hpp"

#include <cstdint>

namespace dizirev::tk {

namespace {

struct AutoIdCount {
    std::uint64_t pass = 0;
    std::uint64_t count = 0;
};

}  // namespace

Id next_auto_id(Ui& ui, std::string_view salt) {
    const Id base = ui.id(salt);
    const std::uint64_t pass = ui.ctx().pass_number();
    AutoIdCount& counter = ui.memory().get_or_default<AutoIdCount>(base.with("auto-id-count"));
    // A count left by another pass restarts at 0 here, so nothing has to reset it between passes.
    if (counter.pass != pass)
        counter = AutoIdCount{pass, 0};
    return base.with(counter.count++);
}

}  // namespace dizirev::tk
