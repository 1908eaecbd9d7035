#pragma once

#include <expected>
#include <functional>
#include <memory>

#include "documents/stream/io_error.hpp"

namespace dizirev::documents {

// The progress reporter of one job, shared by every stream that works for it. It takes the
// fraction done (0..1) and answers whether to go on. Copies share one callable.
class Progress {
  public:
    using Fn = std::function<bool(float)>;

    // A reporter that ignores the fraction and always goes on.
    Progress();
    explicit Progress(Fn fn);

    // The answer of the callable: true to go on, false to stop.
    bool report(float fraction) const;

    // Reports the fraction and turns a stop answer into the "cancelled" I/O error.
    std::expected<void, IoError> check(float fraction) const;

  private:
    std::shared_ptr<const Fn> fn_;
};

// A reporter for a sub-task: x becomes x·scale + offset for the parent (f32 arithmetic).
Progress scaled_progress(Progress parent, float offset, float scale);

}  // namespace dizirev::documents
