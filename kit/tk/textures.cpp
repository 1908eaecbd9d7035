/*
 * Queues texture uploads and releases until a frame collects them as one delta. Uploads go into a
 * list used without the lock, while the freed ids and the names of live textures are guarded by
 * it. Handles reach this shared state through a weak pointer, so one may outlive its manager.
 */
#include "kit/tk/textures.hpp"

#include <algorithm>

namespace dizirev::tk {

TextureHandle::State::~State() {
    // Once the manager is gone the pointer locks to null and there is nothing to record. Otherwise
    // `shared` outlives the guard, so the mutex still exists when it is unlocked.
    if (auto shared = owner.lock()) {
        std::lock_guard guard(shared->lock);
        shared->live.erase(id);
        shared->freed.push_back(id);
    }
}

TextureManager::TextureManager() : shared_(std::make_shared<TextureHandle::Shared>()) {}

TextureHandle TextureManager::create(std::string name, renderer::ImageDelta image,
                                     renderer::TextureOptions options) {
    auto state = std::make_shared<TextureHandle::State>();
    // User numbers count up from 1 and are not reused, so a freed id cannot name a newer texture.
    state->id = renderer::TextureId{renderer::TextureKind::User, next_user_++};
    state->size = {image.width, image.height};
    state->owner = shared_;
    {
        std::lock_guard guard(shared_->lock);
        shared_->live.emplace(state->id, std::move(name));
    }
    image.position.reset();
    image.options = options;
    shared_->sets.push_back({state->id, std::move(image)});
    return TextureHandle(std::move(state));
}

void TextureManager::update(const TextureHandle& handle, renderer::ImageDelta image,
                            renderer::TextureOptions options) {
    if (!handle.valid())
        return;
    // The state is shared, so every copy of the handle reports the new size.
    handle.state_->size = {image.width, image.height};
    image.position.reset();
    image.options = options;
    shared_->sets.push_back({handle.id(), std::move(image)});
}

void TextureManager::patch(const TextureHandle& handle, std::array<std::uint64_t, 2> position,
                           renderer::ImageDelta image, renderer::TextureOptions options) {
    if (!handle.valid())
        return;
    image.position = position;
    image.options = options;
    shared_->sets.push_back({handle.id(), std::move(image)});
}

void TextureManager::set_managed(std::uint64_t number, renderer::ImageDelta image,
                                 renderer::TextureOptions options) {
    const renderer::TextureId id{renderer::TextureKind::Managed, number};
    {
        std::lock_guard guard(shared_->lock);
        // Assignment lets a number be set repeatedly while keeping one live entry.
        shared_->live[id] = "managed";
    }
    image.position.reset();
    image.options = options;
    shared_->sets.push_back({id, std::move(image)});
}

void TextureManager::free_managed(std::uint64_t number) {
    const renderer::TextureId id{renderer::TextureKind::Managed, number};
    std::lock_guard guard(shared_->lock);
    // Freeing an unknown or already freed number erases nothing and queues nothing.
    if (shared_->live.erase(id) > 0)
        shared_->freed.push_back(id);
}

renderer::TextureDelta TextureManager::take_delta() {
    renderer::TextureDelta delta;
    delta.set = std::move(shared_->sets);
    shared_->sets.clear();
    {
        std::lock_guard guard(shared_->lock);
        delta.free = std::move(shared_->freed);
        // A moved-from vector has unspecified contents, so it is cleared explicitly.
        shared_->freed.clear();
    }
    // A texture created and dropped before any frame took the delta needs no set.
    std::erase_if(delta.set, [&](const renderer::TextureSet& e) {
        // Managed sets stay because their numbers can be set again after a free.
        return std::find(delta.free.begin(), delta.free.end(), e.id) != delta.free.end() &&
               e.id.kind == renderer::TextureKind::User;
    });
    return delta;
}

std::size_t TextureManager::live_count() const {
    std::lock_guard guard(shared_->lock);
    return shared_->live.size();
}

}  // namespace dizirev::tk
