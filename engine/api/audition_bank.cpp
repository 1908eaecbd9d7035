/*
 * Builds one Audition per assist candidate, sends edits to the selected one and can write that
 * candidate back into the user's own audition. from_assist fills the slots and remembers the sound
 * it started from, which commit_selected later compares against. select_slot and set_busy decide
 * where edits go and whether they are taken. Edits do not publish by themselves: a caller with a
 * link calls publish afterwards so that the comparison follows.
 */
#include "engine/api/audition_bank.hpp"

#include <algorithm>
#include <cmath>

namespace dizirev::engine {

namespace {

namespace id = dsp::param_id;

constexpr AuditionError kRefused{AuditionErrorKind::Audition};

}  // namespace

std::expected<AuditionBank, AuditionError> AuditionBank::from_assist(
    const Audition& audition, const AssistSuggestion& suggestion) {
    const dsp::Patch effective = audition.program().effective();
    AuditionBank bank;
    bank.slots_.reserve(kAssistCandidates);
    for (std::uint8_t kind = 0; kind < kAssistCandidates; ++kind) {
        const dsp::Patch patch =
            assist_candidate_patch(suggestion, kind, effective.plain(id::kInput));
        // The slot takes its Input and Bypass from the user's program as heard now, whatever the
        // patch holds. One failing candidate discards the whole bank.
        auto slot = audition.with_scene(Scene{patch, std::nullopt});
        if (!slot) {
            return std::unexpected(slot.error());
        }
        bank.slots_.push_back(std::move(*slot));
    }
    bank.assist_basis_ = suggestion.tonal;
    bank.origin_ = effective;
    return bank;
}

void AuditionBank::collect_slot_params(ComparisonLink& link, const std::vector<Audition>& slots) {
    std::vector<dsp::Patch>& patches = link.slot_patches();
    patches.clear();
    for (std::size_t i = 0; i < std::min<std::size_t>(slots.size(), kAssistCandidates); ++i) {
        patches.push_back(slots[i].program().effective());
    }
}

std::optional<PatchPair> AuditionBank::current_pair(const Audition& audition) const {
    // Relies on from_assist having filled the slots and on select_slot refusing an index past
    // their end.
    const Audition& slot = slots_[selected_];
    if (slot.gesture()) {
        return std::nullopt;  // measured again once the drag ends
    }
    return PatchPair{audition.program().effective(), slot.program().effective()};
}

void AuditionBank::attach_link(ComparisonLink link, const Audition& audition) {
    collect_slot_params(link, slots_);
    link_.reset();  // the old worker stops before the new link takes its place
    link_.emplace(std::move(link));
    link_->publish(current_pair(audition));
}

void AuditionBank::set_passage(Passage& passage, const Audition& audition) {
    if (!link_) {
        return;
    }
    link_->set_passage(passage);
    // Slots may have been edited since the link was attached, and neither apply nor set_patch
    // refreshes its copies.
    collect_slot_params(*link_, slots_);
    link_->publish(current_pair(audition));
}

void AuditionBank::publish(const Audition& audition) {
    if (link_) {
        link_->publish(current_pair(audition));
    }
}

std::expected<void, AuditionError> AuditionBank::select_slot(std::uint8_t index) {
    if (index >= slots_.size()) {
        return std::unexpected(kRefused);
    }
    // Must run before selected_ moves, so that the drag is recorded in the slot it was made in.
    slots_[selected_].end_gesture();
    busy_ = false;
    selected_ = index;
    return {};
}

void AuditionBank::set_busy(bool flag) {
    // Closed first because apply refuses even EndGesture while busy; a drag left open would keep
    // current_pair empty.
    slots_[selected_].end_gesture();
    busy_ = flag;
}

std::expected<void, AuditionError> AuditionBank::apply(const AuditionRequest& request) {
    using R = AuditionRequest;
    // The accepted kinds are listed by type, so a kind added to the variant is refused until it is
    // named here.
    const bool taken = std::visit(
        [](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            return std::is_same_v<T, R::SetValue> || std::is_same_v<T, R::ResetStage> ||
                   std::is_same_v<T, R::Undo> || std::is_same_v<T, R::Redo> ||
                   std::is_same_v<T, R::BeginGesture> || std::is_same_v<T, R::EndGesture>;
        },
        request.request);
    if (busy_ || !taken) {
        return std::unexpected(kRefused);
    }
    auto result = slots_[selected_].apply(request);
    if (!result) {
        return std::unexpected(result.error());
    }
    return {};
}

std::expected<void, AuditionError> AuditionBank::set_patch(const dsp::Patch& patch) {
    if (busy_) {
        return std::unexpected(kRefused);
    }
    // The slot keeps the Input and Bypass it already plays; those in the given patch are
    // overwritten.
    auto result = slots_[selected_].set_patch(patch);
    if (!result) {
        return std::unexpected(result.error());
    }
    return {};
}

std::optional<dsp::Patch> AuditionBank::live_params() const {
    if (busy_) {
        return std::nullopt;
    }
    return params();
}

dsp::Patch AuditionBank::params() const {
    return slots_[selected_].program().effective();
}

AuditionView AuditionBank::view(const Audition& audition) const {
    AuditionView v = audition.view();
    if (busy_) {
        v.can_undo = false;
        v.can_redo = false;
        return v;
    }
    const AuditionView slot = slots_[selected_].view();
    v.params = slot.params;
    v.program = slot.program;
    v.can_undo = slot.can_undo;
    v.can_redo = slot.can_redo;
    return v;
}

bool AuditionBank::has_history() const {
    // An open drag counts although nothing is recorded yet. Redo steps alone do not: a single edit
    // that was undone leaves this false.
    return std::any_of(slots_.begin(), slots_.end(), [](const Audition& slot) {
        return slot.gesture().has_value() || slot.view().can_undo;
    });
}

std::expected<AuditionView, AuditionError> AuditionBank::commit_selected(Audition& audition) const {
    // 1. and 2. The candidate becomes the selected scene with the user's Input and Bypass.
    Program program = audition.program();
    const dsp::Patch s = params();
    program.put_scene(Scene{s, std::nullopt});

    // 3. A trim or bypass change made during the preview carries over into both scenes.
    const float input = s.plain(id::kInput);
    // put_scene has just restored the user's own trim, so a changed one is written again here.
    // With an origin of 0 and a slot at -3, both scenes get -3 and the trim stays put when the
    // morph moves. The negated equality also lets NaN through, which becomes 0.
    if (!(input == origin_.plain(id::kInput))) {
        const float trim = std::isfinite(input) ? std::clamp(input, -24.0f, 24.0f) : 0.0f;
        for (Scene& scene : program.scenes) {
            scene.patch.set_plain(id::kInput, trim);
        }
    }
    if (s.switch_on(id::kBypass) != origin_.switch_on(id::kBypass)) {
        for (Scene& scene : program.scenes) {
            scene.patch.set_plain(id::kBypass, s.plain(id::kBypass));
        }
    }

    // 4. One undo step.
    return audition.commit_program(program);
}

}  // namespace dizirev::engine
