// The frame entry and the tiled frame pipeline.
//
// [SECTION] Frame: the steps of one frame, run on the editor thread; the three parallel phases
//           (preparation, composition, present) run on the renderer's arena and each completes
//           before the next step. Jobs of a phase write disjoint memory (an outcome slot, a tile
//           of the canvas, a band of the frame buffer) and only read what no one changes during
//           the phase, so no locks are taken.
// [SECTION] render_frame: the boundary where invariant failures become error values.

#include "renderer/frame/pipeline.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstring>

#include "renderer/frame/pool.hpp"
#include "renderer/frame/tiles.hpp"

namespace dizirev::renderer {

// [SECTION] Frame

struct Frame {
    static void run(Renderer& r, std::span<std::uint32_t> frame_buffer, std::size_t width,
                    std::size_t height, std::span<const ClippedPrimitive> primitives,
                    const TextureDelta& delta, float pixels_per_point) {
        render_tiled(r, width, height, primitives, delta, pixels_per_point, frame_buffer.size());
        present(r, frame_buffer);
    }

    static void reset(Renderer& r) {
        r.canvas_.clear();
        r.canvas_width_ = 0;
        r.canvas_height_ = 0;
        r.tile_flags_.clear();
        r.tiles_x_ = 0;
        r.tiles_y_ = 0;
        r.layers_.clear();
        r.by_paint_index_.clear();
        r.spares_.clear();
        r.outcomes_.clear();
    }

    static void render_tiled(Renderer& r, std::size_t width, std::size_t height,
                             std::span<const ClippedPrimitive> primitives,
                             const TextureDelta& delta, float pixels_per_point,
                             std::size_t frame_buffer_words) {
        // 1. Arguments (a NaN factor fails the last check), and the frame buffer's size, checked
        // before anything changes.
        check(width > 0, "assertion failed: width > 0");
        check(height > 0, "assertion failed: height > 0");
        check(pixels_per_point > 0.0f, "assertion failed: pixels_per_point > 0.0");
        check_equal(frame_buffer_words, width * height);
        FrameStats stats;
        stats.primitives = primitives.size();
        // 2.–3. Size change: an empty cache, whose layers' buffers serve this frame's layers, and
        // a canvas whose words are written by the composition (every tile of a full redraw is
        // either composed or cleared there), not zeroed here first.
        r.new_layers_ = 0;
        if (width == r.canvas_width_ && height == r.canvas_height_) {
            r.full_redraw_ = false;
        } else {
            r.canvas_.resize(width * height);
            r.canvas_width_ = width;
            r.canvas_height_ = height;
            r.full_redraw_ = true;
            for (auto& [identity, layer] : r.layers_) {
                r.spares_.offer(std::move(layer.pixels));
            }
            r.layers_.clear();
            r.by_paint_index_.clear();
        }
        // 4. Nothing used yet.
        for (auto& [identity, layer] : r.layers_) {
            layer.used = false;
        }
        // 5. Frame size and grid.
        r.frame_size_ = Point{static_cast<float>(width), static_cast<float>(height)};
        r.tiles_x_ = tiles_for(width);
        r.tiles_y_ = tiles_for(height);
        // 6. Textures to set.
        apply_texture_set(r.textures_, r.swap_red_blue_, delta.set);
        // 7. Prepare every primitive in parallel; outcomes land in list order.
        const FrameContext ctx{.pixels_per_point = pixels_per_point,
                               .frame_size = r.frame_size_,
                               .tiles_x = r.tiles_x_,
                               .tiles_y = r.tiles_y_,
                               .textures = &r.textures_,
                               .layers = &r.layers_,
                               .by_paint_index = r.by_paint_index_,
                               .swap_red_blue = r.swap_red_blue_,
                               .simd_level = r.simd_level_,
                               .spares = &r.spares_};
        std::vector<PrepareOutcome>& outcomes = r.outcomes_;
        outcomes.clear();
        outcomes.resize(primitives.size());
        r.spares_.open();
        r.pool_->arena.execute([&] {
            // One primitive per task: their costs differ by orders of magnitude.
            tbb::parallel_for(
                tbb::blocked_range<std::size_t>(0, primitives.size(), 1),
                [&](const tbb::blocked_range<std::size_t>& range) {
                    for (std::size_t i = range.begin(); i != range.end(); ++i) {
                        outcomes[i] = prepare_primitive(i, primitives[i], ctx);
                    }
                },
                tbb::simple_partitioner());
        });
        r.spares_.close();
        // 8. Outcomes into the cache.
        for (PrepareOutcome& outcome : outcomes) {
            if (auto* reused = std::get_if<PrepareReused>(&outcome)) {
                reused->layer->used = true;
                reused->layer->is_new = false;
                reused->layer->paint_index = reused->paint_index;
                reused->layer->x0 = reused->x0;
                reused->layer->y0 = reused->y0;
                stats.reused_layers += 1;
            } else if (auto* fresh = std::get_if<PrepareNew>(&outcome)) {
                r.new_layers_ += 1;
                stats.recycled_layers += fresh->recycled ? 1 : 0;
                r.layers_.insert_or_assign(std::move(fresh->identity), std::move(fresh->layer));
            } else {
                stats.skipped += 1;
            }
        }
        outcomes.clear();
        // 9. Tile flags.
        const std::size_t tile_count = std::size_t{r.tiles_x_} * r.tiles_y_;
        r.tile_flags_.assign(tile_count, 0);
        bool any_dirty = false;
        for (const auto& [identity, layer] : r.layers_) {
            const bool dirty = layer.is_new || !layer.used;
            for (const std::uint32_t tile : layer.tiles) {
                const std::size_t index = tile_index(r, tile);
                r.tile_flags_[index] |= TileFlag::kCovered;
                if (dirty) {
                    r.tile_flags_[index] |= TileFlag::kDirty;
                    any_dirty = true;
                }
            }
        }
        // 10. Evict what this frame did not use; the pixel buffers serve the next frame's layers.
        std::size_t live_words = 0;
        std::erase_if(r.layers_, [&r, &live_words](auto& entry) {
            if (entry.second.used) {
                live_words += entry.second.pixels.capacity();
                return false;
            }
            r.spares_.offer(std::move(entry.second.pixels));
            return true;
        });
        r.spares_.trim(live_words);
        index_by_paint_index(r);
        // 11.–13. Compose the dirty tiles.
        if (r.full_redraw_ || r.new_layers_ != 0 || any_dirty) {
            stats.composed_tiles = compose(r);
        }
        // 14. Textures to free, after everything of this frame has been drawn.
        free_textures(r.textures_, delta.free);
        stats.new_layers = r.new_layers_;
        stats.full_redraw = r.full_redraw_;
        r.stats_ = stats;
    }

    static void index_by_paint_index(Renderer& r) {
        r.by_paint_index_.clear();
        for (auto& [identity, layer] : r.layers_) {
            if (layer.paint_index >= r.by_paint_index_.size()) {
                r.by_paint_index_.resize(layer.paint_index + 1);
            }
            r.by_paint_index_[layer.paint_index] = CachedLayer{&identity, &layer};
        }
    }

    static std::size_t tile_index(const Renderer& r, std::uint32_t tile) {
        const std::uint32_t tx = tile & 0xFFFFu;
        const std::uint32_t ty = tile >> 16;
        check(tx < r.tiles_x_ && ty < r.tiles_y_, "assertion failed: tile inside the grid");
        return std::size_t{ty} * r.tiles_x_ + tx;
    }

    // 12.–13. Layers sorted by paint index, gathered per dirty tile (in paint order), and every
    // dirty tile composed from scratch as its own job. In the frame of a size change, whose
    // canvas words are not cleared beforehand, every other tile is cleared by a job of its own.
    // Returns the number of tiles composed.
    static std::size_t compose(Renderer& r) {
        std::vector<const Layer*>& sorted = r.sorted_;
        sorted.clear();
        for (const auto& [identity, layer] : r.layers_) {
            sorted.push_back(&layer);
        }
        std::sort(sorted.begin(), sorted.end(),
                  [](const Layer* a, const Layer* b) { return a->paint_index < b->paint_index; });
        const std::size_t tile_count = r.tile_flags_.size();
        std::vector<std::uint32_t>& work = r.work_;
        work.clear();
        std::size_t dirty = 0;
        for (std::size_t t = 0; t < tile_count; ++t) {
            const bool is_dirty = (r.tile_flags_[t] & TileFlag::kDirty) != 0;
            dirty += is_dirty ? 1 : 0;
            if (is_dirty || r.full_redraw_) {
                work.push_back(static_cast<std::uint32_t>(t));
            }
        }
        std::vector<std::size_t>& start = r.tile_start_;
        start.assign(tile_count + 1, 0);
        for (const Layer* layer : sorted) {
            for (const std::uint32_t tile : layer->tiles) {
                start[tile_index(r, tile) + 1] += 1;
            }
        }
        for (std::size_t t = 0; t < tile_count; ++t) {
            start[t + 1] += start[t];
        }
        std::vector<const Layer*>& per_tile = r.per_tile_;
        per_tile.resize(start[tile_count]);
        std::vector<std::size_t>& fill = r.tile_fill_;
        fill.assign(start.begin(), start.end() - 1);
        for (const Layer* layer : sorted) {
            for (const std::uint32_t tile : layer->tiles) {
                per_tile[fill[tile_index(r, tile)]++] = layer;
            }
        }
        const ColorKernels& kernels = color_kernels(r.simd_level_);
        r.pool_->arena.execute([&] {
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, work.size()),
                              [&](const tbb::blocked_range<std::size_t>& range) {
                                  for (std::size_t i = range.begin(); i != range.end(); ++i) {
                                      const std::uint32_t t = work[i];
                                      if ((r.tile_flags_[t] & TileFlag::kDirty) == 0) {
                                          clear_tile(r, t);
                                          continue;
                                      }
                                      const std::span<const Layer* const> layers(
                                          per_tile.data() + start[t], start[t + 1] - start[t]);
                                      composite_tile(kernels, layers, r.canvas_.data(),
                                                     r.canvas_width_, r.canvas_height_,
                                                     t % r.tiles_x_, t / r.tiles_x_);
                                  }
                              });
        });
        return dirty;
    }

    static void clear_tile(Renderer& r, std::uint32_t t) {
        const std::size_t x0 = std::size_t{t % r.tiles_x_} * kTileSize;
        const std::size_t x1 = std::min<std::size_t>(x0 + kTileSize, r.canvas_width_);
        const std::size_t y0 = std::size_t{t / r.tiles_x_} * kTileSize;
        const std::size_t y1 = std::min<std::size_t>(y0 + kTileSize, r.canvas_height_);
        for (std::size_t y = y0; y < y1; ++y) {
            std::uint32_t* row = r.canvas_.data() + y * r.canvas_width_;
            std::fill(row + x0, row + x1, 0u);
        }
    }

    // The present step: every covered tile of the canvas copied into the frame buffer, one band of
    // 64 rows per job.
    static void present(Renderer& r, std::span<std::uint32_t> frame_buffer) {
        if (r.canvas_.empty()) {
            return;
        }
        check_equal(r.canvas_.size(), r.canvas_width_ * r.canvas_height_);
        check_equal(frame_buffer.size(), r.canvas_.size());
        const std::size_t width = r.canvas_width_;
        const std::size_t height = r.canvas_height_;
        std::size_t presented = 0;
        for (const std::uint8_t flag : r.tile_flags_) {
            presented += (flag & TileFlag::kCovered) != 0 ? 1 : 0;
        }
        r.stats_.presented_tiles = presented;
        if (presented == 0) {
            return;
        }
        r.pool_->arena.execute([&] {
            tbb::parallel_for(
                tbb::blocked_range<std::uint32_t>(0, r.tiles_y_, 1),
                [&](const tbb::blocked_range<std::uint32_t>& bands) {
                    for (std::uint32_t b = bands.begin(); b != bands.end(); ++b) {
                        const std::size_t y0 = std::size_t{b} * kTileSize;
                        const std::size_t y1 = std::min<std::size_t>(y0 + kTileSize, height);
                        const std::uint8_t* flags =
                            r.tile_flags_.data() + std::size_t{b} * r.tiles_x_;
                        for (std::size_t y = y0; y < y1; ++y) {
                            copy_covered_row(flags, r.tiles_x_, r.canvas_.data() + y * width,
                                             frame_buffer.data() + y * width, width);
                        }
                    }
                });
        });
    }

    // Copies the covered tiles' segments of one row; neighbouring covered tiles go as one run.
    static void copy_covered_row(const std::uint8_t* flags, std::uint32_t tiles_x,
                                 const std::uint32_t* src, std::uint32_t* dst, std::size_t width) {
        std::uint32_t tx = 0;
        while (tx < tiles_x) {
            if ((flags[tx] & TileFlag::kCovered) == 0) {
                ++tx;
                continue;
            }
            const std::uint32_t first = tx;
            while (tx < tiles_x && (flags[tx] & TileFlag::kCovered) != 0) {
                ++tx;
            }
            const std::size_t x0 = std::size_t{first} * kTileSize;
            const std::size_t x1 = std::min<std::size_t>(std::size_t{tx} * kTileSize, width);
            std::memcpy(dst + x0, src + x0, (x1 - x0) * sizeof(std::uint32_t));
        }
    }
};

// [SECTION] render_frame

std::expected<void, RenderError> render_frame(Renderer& renderer,
                                              std::span<std::uint32_t> frame_buffer,
                                              std::size_t width, std::size_t height,
                                              std::span<const ClippedPrimitive> primitives,
                                              const TextureDelta& texture_delta,
                                              float pixels_per_point) {
    try {
        Frame::run(renderer, frame_buffer, width, height, primitives, texture_delta,
                   pixels_per_point);
        return {};
    } catch (const InvariantViolation& e) {
        Frame::reset(renderer);
        return std::unexpected(e.error());
    } catch (const std::exception& e) {
        // Out of memory and the like: reported the same way, never raised into the host.
        Frame::reset(renderer);
        const auto where = std::source_location::current();
        return std::unexpected(
            RenderError{.text = e.what(), .file = where.file_name(), .line = where.line()});
    }
}

}  // namespace dizirev::renderer
