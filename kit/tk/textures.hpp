// Textures of one context: reference-counted handles whose creation, updates and release become
// the frame's texture delta. A texture is set once when created, set again (whole or patched) when
// updated, and freed in the delta of the frame in which its last handle was dropped, so a renderer
// still has it for that frame's drawing and frees it afterwards. Managed ids (the font atlas is
// number 0) belong to the toolkit; user ids to the program's images.
//
// Handles may be dropped on any thread; everything else runs on the frame thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "renderer/frame_output.hpp"

namespace dizirev::tk {

class TextureManager;

class TextureHandle {
  public:
    TextureHandle() = default;
    [[nodiscard]] renderer::TextureId id() const {
        return state_ ? state_->id : renderer::TextureId{};
    }
    [[nodiscard]] bool valid() const { return static_cast<bool>(state_); }
    [[nodiscard]] std::array<std::uint64_t, 2> size() const {
        return state_ ? state_->size : std::array<std::uint64_t, 2>{0, 0};
    }

  private:
    friend class TextureManager;
    struct Shared;
    struct State {
        renderer::TextureId id;
        std::array<std::uint64_t, 2> size{0, 0};
        std::weak_ptr<Shared> owner;
        ~State();
    };
    explicit TextureHandle(std::shared_ptr<State> s) : state_(std::move(s)) {}
    std::shared_ptr<State> state_;
};

class TextureManager {
  public:
    TextureManager();

    // A new user texture holding `image` (premultiplied pixels). The image's own position and
    // options are not read: each call sets them (whole image, or patch at `position`; `options`).
    TextureHandle create(std::string name, renderer::ImageDelta image,
                         renderer::TextureOptions options = renderer::kLinearClamp);
    // Replaces the whole image of a live texture.
    void update(const TextureHandle& handle, renderer::ImageDelta image,
                renderer::TextureOptions options = renderer::kLinearClamp);
    // Replaces the pixels of a region, the image's top-left at `position`.
    void patch(const TextureHandle& handle, std::array<std::uint64_t, 2> position,
               renderer::ImageDelta image,
               renderer::TextureOptions options = renderer::kLinearClamp);

    // The toolkit's own textures (the font atlas): set and free by id, no handle.
    void set_managed(std::uint64_t number, renderer::ImageDelta image,
                     renderer::TextureOptions options = renderer::kLinearClamp);
    void free_managed(std::uint64_t number);

    // The delta since the last call: sets in order, then the ids freed since.
    renderer::TextureDelta take_delta();

    // Textures alive now, by id (for diagnostics and tests).
    [[nodiscard]] std::size_t live_count() const;

  private:
    std::shared_ptr<TextureHandle::Shared> shared_;
    std::uint64_t next_user_ = 1;
};

struct TextureHandle::Shared {
    std::mutex lock;  // guards `freed` and `live`: handles may be dropped on any thread
    std::vector<renderer::TextureId> freed;
    std::unordered_map<renderer::TextureId, std::string, renderer::TextureIdHash> live;
    std::vector<renderer::TextureSet> sets;  // frame thread only
};

}  // namespace dizirev::tk
