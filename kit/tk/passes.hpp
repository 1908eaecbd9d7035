// Multi-pass frames. A view that measured itself and found last frame's measure stale asks for
// the pass to be discarded; the context then runs the frame again with the same input (at most
// `kMaxPasses` passes) and presents only the last pass. Input edges (presses, clicks, typed text,
// consumed keys) are delivered to the first pass only; later passes see the held state, so a
// click never counts twice. Belongs to one context, used on its frame thread.
#pragma once

#include <string>
#include <vector>

namespace dizirev::tk {

class Passes {
  public:
    static constexpr int kMaxPasses = 2;

    // Asks for this pass to be discarded and the frame run again. Ignored in the last allowed pass.
    void request_discard(std::string reason) {
        if (can_discard())
            reasons_.push_back(std::move(reason));
    }
    [[nodiscard]] bool will_discard() const { return !reasons_.empty() && can_discard(); }
    [[nodiscard]] bool can_discard() const { return pass_index_ + 1 < kMaxPasses; }
    // 0 for the first pass of a frame.
    [[nodiscard]] int pass_index() const { return pass_index_; }
    [[nodiscard]] const std::vector<std::string>& discard_reasons() const { return reasons_; }

    // For the context.
    void begin_pass(int index) {
        pass_index_ = index;
        reasons_.clear();
    }

  private:
    int pass_index_ = 0;
    std::vector<std::string> reasons_;
};

}  // namespace dizirev::tk
