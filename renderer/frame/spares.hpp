#pragma once

// Pixel buffers of evicted layers, handed to the layers of the next frame. A frame that redraws
// much (a resize, a scale change, a view that scrolls) evicts about as many pixels as it
// rasterises; without this the old layers' memory goes back to the allocator after the frame and
// the new layers fault fresh pages in, which costs more than drawing into them.
//
// Lifecycle per frame, all on the editor thread except `take`:
//   offer (any number, between frames or before the preparation phase) → open → take (from the
//   preparation jobs, concurrently) → close → offer (the frame's evicted layers) → trim.
// Spares that no job took stay for later frames (a full redraw often follows a few frames that
// changed one control), but `trim` keeps their total at most the live layers' total: the editor
// then holds at most the memory it holds anyway while a full redraw has its old and new layers.
// `take` is safe from any number of threads between `open` and `close`: each spare is claimed by
// one atomic exchange, no lock is taken and nothing is allocated.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "renderer/surface/words.hpp"

namespace dizirev::renderer {

class LayerSpares {
  public:
    // A buffer no layer uses any more (its contents are of no interest).
    void offer(PixelWords words);
    // Orders the offered buffers by capacity for the preparation phase.
    void open();
    // A spare with room for `words` words and at most about twice that (a small layer does not
    // keep a large buffer alive), or an empty buffer when none is free.
    [[nodiscard]] PixelWords take(std::size_t words);
    // Forgets the spares that jobs took.
    void close();
    // Frees spares, smallest first, until their capacity totals at most `words` (large buffers
    // are the ones whose fresh pages cost most).
    void trim(std::size_t words);
    // Frees everything (after a failed frame).
    void clear();

    [[nodiscard]] std::size_t count() const { return spares_.size(); }

  private:
    std::vector<PixelWords> spares_;
    std::vector<std::size_t> capacity_;  // of spares_[i], sorted ascending while open
    std::vector<std::uint8_t> taken_;    // claimed through std::atomic_ref while open
};

}  // namespace dizirev::renderer
