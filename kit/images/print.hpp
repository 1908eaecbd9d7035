// Prints: pictures the interface draws at many sizes (sprite sheets, textures the studio widgets
// generate). A print uploads itself to the toolkit as a texture on first use; drawn much smaller
// than its native size, it uploads a half-, quarter- or eighth-size copy instead, computed here
// with a 2 × 2 box filter, because textures are always uploaded without mipmaps (the OpenGL
// renderer and the software renderer alike).
//
// Level 0 is the given image, shared. Levels 1 to 3 are made on first demand, each at most once
// even when several threads ask at the same time (the later callers wait for the first and share
// its result). Textures live in the toolkit context's temporary memory under the print's id and
// the level number, one per level used, for the life of the context. `texture` runs on the
// context's frame thread; a print itself may be shared between threads and windows.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "kit/tk/context.hpp"
#include "kit/tk/id.hpp"
#include "renderer/frame_output.hpp"

namespace dizirev::kit {

inline constexpr int kPrintLevels = 4;
// A level is halved further while the drawing density, in texels of the level per physical
// pixel, is at least this.
inline constexpr float kPrintHalvingDensity = 1.65f;

class Print {
  public:
    // `name` names the print and every texture made from it; `discriminator` tells different
    // contents under one name apart; `image` holds premultiplied pixels.
    Print(std::string name, std::uint64_t discriminator,
          std::shared_ptr<const renderer::ImageDelta> image);

    [[nodiscard]] const std::string& name() const { return name_; }
    // The toolkit id of ("oskel.print", name, discriminator).
    [[nodiscard]] tk::Id id() const { return id_; }

    // The texture of the level that suits `texels_per_point` (pixels of level 0 that fall on one
    // point of the screen along the drawn axis) on the context's display.
    [[nodiscard]] renderer::TextureId texture(tk::Context& ctx, float texels_per_point) const;

    // The image of `level` (0..3), halving the level above it first when it was not made yet.
    [[nodiscard]] std::shared_ptr<const renderer::ImageDelta> level(int level) const;
    // The level `texture` picks for a density, making the levels on the way.
    [[nodiscard]] int level_for(float texels_per_point, float pixels_per_point) const;

    // [Internal] whether a level exists yet (for tests).
    [[nodiscard]] bool has_level(int level) const;

  private:
    struct Level {
        std::once_flag made;
        std::shared_ptr<const renderer::ImageDelta> image;
        std::atomic<bool> ready{false};
    };
    std::string name_;
    tk::Id id_;
    // Behind a pointer so that a print can be moved; once flags cannot.
    std::unique_ptr<std::array<Level, kPrintLevels>> levels_;
};

// An image of ⌊w/2⌋ × ⌊h/2⌋ whose every channel is the rounded mean of a 2 × 2 block of
// premultiplied source pixels, (a + b + c + d + 2) >> 2. An odd last row or column is dropped.
[[nodiscard]] renderer::ImageDelta halve_image(const renderer::ImageDelta& image);

}  // namespace dizirev::kit
