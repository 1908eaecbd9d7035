// The audition bank: the Dov Uduzur candidates previewed side by side with the user's own sound
// ("My version"). Each slot is a full Audition (the user can still tweak, reset, undo and redo a
// candidate while previewing it); "Apply" puts the selected candidate into the user's audition
// as one undo step. The bank may own a ComparisonLink, to which it republishes the pair
// [the user's effective patch, the selected slot's effective patch] whenever either can have
// changed.
//
// The application holds at most one bank beside its own Audition, builds it when Dov Uduzur
// runs and drops it when the preview ends (dropping the link stops the comparison worker). Every
// operation runs on the interface thread; the user's audition is passed in where it is read.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "dsp/params.hpp"
#include "engine/core/audition.hpp"
#include "engine/core/track.hpp"
#include "engine/service/assist.hpp"
#include "engine/service/comparison.hpp"

namespace dizirev::engine {

class AuditionBank {
  public:
    // One slot per candidate kind, each a copy of the user's program with the candidate as its
    // selected scene and fresh histories. Fails with the slot's "program" error. The caller closes
    // any gesture of its own audition first.
    static std::expected<AuditionBank, AuditionError> from_assist(
        const Audition& audition, const AssistSuggestion& suggestion);

    // Takes the link over (a link held before is closed), hands it the slot patches to measure
    // ahead, and publishes the current pair.
    void attach_link(ComparisonLink link, const Audition& audition);
    // Moves the comparison to another passage of the loaded track; nothing without a link.
    void set_passage(Passage& passage, const Audition& audition);
    // Publishes the current pair (none while the selected slot has an open gesture); nothing
    // without a link. The interface calls it after every change that can alter either sound.
    void publish(const Audition& audition);

    // Previews slot `index`: ends the selected slot's gesture and clears busy. An index the bank
    // does not hold is refused ("audition") and changes nothing.
    std::expected<void, AuditionError> select_slot(std::uint8_t index);
    // Ends the selected slot's gesture, then sets busy: while busy the slots stand aside.
    void set_busy(bool flag);

    // An edit of the selected slot: SetValue, ResetStage, Undo, Redo, BeginGesture and EndGesture
    // go to its audition, whose error passes through. Refused ("audition") while busy, and always
    // for FactoryPreset, Select, CopyToOther, SetMorph, KeepBlend and Reset.
    std::expected<void, AuditionError> apply(const AuditionRequest& request);
    // Puts a patch into the selected slot; refused ("audition") while busy.
    std::expected<void, AuditionError> set_patch(const dsp::Patch& patch);

    // The patch the interface plays: the selected slot's, absent while busy.
    [[nodiscard]] std::optional<dsp::Patch> live_params() const;
    // The selected slot's effective patch, busy or not.
    [[nodiscard]] dsp::Patch params() const;
    // The user's view with the selected slot's patch, program and history (no history while
    // busy).
    [[nodiscard]] AuditionView view(const Audition& audition) const;
    // Whether any slot has an open gesture or something to undo.
    [[nodiscard]] bool has_history() const;
    // "Apply": the selected candidate becomes the user's selected scene as one undo step. A trim
    // or bypass change made during the preview carries into both scenes; otherwise the user's own
    // Input and Bypass stay. The bank itself is unchanged.
    std::expected<AuditionView, AuditionError> commit_selected(Audition& audition) const;

    // The link's slot patches become the effective patches of the first three slots.
    static void collect_slot_params(ComparisonLink& link, const std::vector<Audition>& slots);

    [[nodiscard]] const std::vector<Audition>& slots() const { return slots_; }
    [[nodiscard]] std::uint8_t selected() const { return selected_; }
    [[nodiscard]] std::uint8_t assist_basis() const { return assist_basis_; }
    [[nodiscard]] const dsp::Patch& origin() const { return origin_; }
    [[nodiscard]] bool busy() const { return busy_; }
    [[nodiscard]] const std::optional<ComparisonLink>& link() const { return link_; }
    [[nodiscard]] std::optional<ComparisonLink>& link() { return link_; }

  private:
    AuditionBank() = default;
    [[nodiscard]] std::optional<PatchPair> current_pair(const Audition& audition) const;

    std::optional<ComparisonLink> link_;
    std::vector<Audition> slots_;
    std::uint8_t selected_ = 0;
    std::uint8_t assist_basis_ = 0;
    dsp::Patch origin_;
    bool busy_ = false;
};

}  // namespace dizirev::engine
