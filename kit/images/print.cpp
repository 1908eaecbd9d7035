/*
 * Serves one picture at several sizes, making each smaller copy only when something asks for it.
 * `texture` is the way in: it has `level_for` choose a level, looks in the context's memory for a
 * handle under the print's id and that level, and uploads the level's image only when none is
 * there. `level_for` walks down from level 0 through `level`, which halves the level above once
 * under that slot's flag.
 */
#include "kit/images/print.hpp"

#include <cmath>
#include <utility>

#include "kit/tk/memory.hpp"
#include "kit/tk/textures.hpp"

namespace dizirev::kit {

Print::Print(std::string name, std::uint64_t discriminator,
             std::shared_ptr<const renderer::ImageDelta> image)
    : name_(std::move(name)),
      id_(tk::Id::of("oskel.print").with(name_).with(discriminator)),
      levels_(std::make_unique<std::array<Level, kPrintLevels>>()) {
    // Using up the flag of level 0 here means `level(0)` skips its own maker and just returns the
    // image, which ends the recursion in `level`.
    Level& zero = (*levels_)[0];
    std::call_once(zero.made, [&] {
        // A print always has a level 0: no image is an empty one.
        zero.image =
            image != nullptr ? std::move(image) : std::make_shared<const renderer::ImageDelta>();
        zero.ready.store(true, std::memory_order_release);
    });
}

std::shared_ptr<const renderer::ImageDelta> Print::level(int level) const {
    if (level < 0 || level >= kPrintLevels)
        return nullptr;
    Level& slot = (*levels_)[static_cast<std::size_t>(level)];
    std::call_once(slot.made, [&] {
        // The recursion takes the flag of a different slot, so it cannot wait on itself: level 3
        // asks for 2, 2 for 1, and 1 for 0.
        const auto above = this->level(level - 1);
        if (above != nullptr)
            slot.image = std::make_shared<const renderer::ImageDelta>(halve_image(*above));
        slot.ready.store(true, std::memory_order_release);
    });
    return slot.image;
}

bool Print::has_level(int level) const {
    if (level < 0 || level >= kPrintLevels)
        return false;
    // Reads the flag instead of entering `call_once`, which would make the level. The acquire
    // pairs with the release store that follows the image's assignment.
    return (*levels_)[static_cast<std::size_t>(level)].ready.load(std::memory_order_acquire);
}

int Print::level_for(float texels_per_point, float pixels_per_point) const {
    // r: pixels of level 0 per physical pixel; each halving halves it.
    float r = texels_per_point / pixels_per_point;
    int level = 0;
    // With r = 4 the loop goes to level 1 (r = 2), then level 2 (r = 1), and stops there. A
    // density that is not finite, as from a zero `pixels_per_point`, stays at level 0. An odd side
    // also stops it, because halving would drop a row or column and shift what the normalised
    // coordinates point at.
    while (level < kPrintLevels - 1 && std::isfinite(r) && r >= kPrintHalvingDensity) {
        const auto image = this->level(level);
        if (image == nullptr || image->width < 2 || image->height < 2 || image->width % 2 != 0 ||
            image->height % 2 != 0)
            break;
        (void)this->level(level + 1);
        ++level;
        r *= 0.5f;
    }
    return level;
}

renderer::TextureId Print::texture(tk::Context& ctx, float texels_per_point) const {
    const int level = level_for(texels_per_point, ctx.viewport().pixels_per_point());
    const tk::Id key = id_.with(static_cast<std::uint64_t>(level));
    if (const auto* handle = ctx.memory().get<tk::TextureHandle>(key))
        return handle->id();
    tk::TextureHandle handle =
        ctx.textures().create(name_, *this->level(level), renderer::kLinearClamp);
    // The id is read before the handle is moved into memory.
    const renderer::TextureId texture = handle.id();
    ctx.memory().insert<tk::TextureHandle>(key, std::move(handle));
    return texture;
}

renderer::ImageDelta halve_image(const renderer::ImageDelta& image) {
    renderer::ImageDelta out;
    out.width = image.width / 2;
    out.height = image.height / 2;
    out.pixels.resize(out.width * out.height);
    const auto mean = [](unsigned a, unsigned b, unsigned c, unsigned d) {
        // Adding 2 rounds to nearest: 1, 2, 2, 2 give 9 >> 2 = 2. Four times 255 gives 1022 >> 2 =
        // 255, so the cast loses nothing.
        return static_cast<std::uint8_t>((a + b + c + d + 2u) >> 2);
    };
    for (std::size_t y = 0; y < out.height; ++y) {
        const auto* top = image.pixels.data() + (2 * y) * image.width;
        const auto* bottom = top + image.width;
        for (std::size_t x = 0; x < out.width; ++x) {
            const auto& a = top[2 * x];
            const auto& b = top[2 * x + 1];
            const auto& c = bottom[2 * x];
            const auto& d = bottom[2 * x + 1];
            out.pixels[y * out.width + x] = {mean(a.r, b.r, c.r, d.r), mean(a.g, b.g, c.g, d.g),
                                             mean(a.b, b.b, c.b, d.b), mean(a.a, b.a, c.a, d.a)};
        }
    }
    return out;
}

}  // namespace dizirev::kit
