/*
 * Keeps the pixel buffers of evicted layers so that new layers can reuse their memory. Buffers are
 * offered and trimmed outside the parallel phase; between open and close the list stays fixed
 * while jobs take from it, claiming entries through atomic flags.
 */
#include "renderer/frame/spares.hpp"

#include <algorithm>
#include <atomic>

namespace dizirev::renderer {

void LayerSpares::offer(PixelWords words) {
    if (words.capacity() != 0) {
        spares_.push_back(std::move(words));
    }
}

void LayerSpares::open() {
    std::sort(spares_.begin(), spares_.end(),
              [](const PixelWords& a, const PixelWords& b) { return a.capacity() < b.capacity(); });
    // Jobs search this copy because a take moves entries out of spares_ while other jobs are still
    // searching.
    capacity_.clear();
    for (const PixelWords& s : spares_) {
        capacity_.push_back(s.capacity());
    }
    taken_.assign(spares_.size(), 0);
}

PixelWords LayerSpares::take(std::size_t words) {
    // The smallest free spare that fits; slack of 4096 words lets tiny layers share small buffers.
    const std::size_t most = words * 2 + 4096;
    // A request for 1000 words accepts capacities from 1000 to 6096.
    auto i = static_cast<std::size_t>(std::lower_bound(capacity_.begin(), capacity_.end(), words) -
                                      capacity_.begin());
    for (; i < capacity_.size() && capacity_[i] <= most; ++i) {
        // Only one job gets 0 back and owns the buffer; a loser tries the next entry.
        if (std::atomic_ref<std::uint8_t>(taken_[i]).exchange(1, std::memory_order_acq_rel) == 0) {
            return std::move(spares_[i]);
        }
    }
    return {};
}

void LayerSpares::close() {
    // Taken buffers were moved out and are recognised by zero capacity.
    std::erase_if(spares_, [](const PixelWords& s) { return s.capacity() == 0; });
    capacity_.clear();
    taken_.clear();
}

void LayerSpares::trim(std::size_t words) {
    std::size_t total = 0;
    for (const PixelWords& s : spares_) {
        total += s.capacity();
    }
    if (total <= words) {
        return;
    }
    std::sort(spares_.begin(), spares_.end(),
              [](const PixelWords& a, const PixelWords& b) { return a.capacity() < b.capacity(); });
    // Smallest go first: capacities 100, 300 and 600 under a limit of 700 leave just the 600.
    std::size_t drop = 0;
    while (drop < spares_.size() && total > words) {
        total -= spares_[drop].capacity();
        ++drop;
    }
    spares_.erase(spares_.begin(), spares_.begin() + static_cast<std::ptrdiff_t>(drop));
}

void LayerSpares::clear() {
    spares_.clear();
    spares_.shrink_to_fit();
    capacity_.clear();
    taken_.clear();
}

}  // namespace dizirev::renderer
