/*
 * Holds the editing rules of a two-scene program and the undo history around them. Audition::apply
 * closes an open gesture unless the request is a drag step, lets a visitor change the program in
 * place, then records the earlier program if something changed. Most edits go through keep_blend
 * or put_scene, which leave the morph at the selected scene's end so that the edited scene is the
 * one heard. Histories store whole programs, so undo and redo swap complete states instead of
 * reversing single edits.
 */
#include "engine/core/audition.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "dsp/presets.hpp"

namespace dizirev::engine {

namespace {

namespace pid = dsp::param_id;
using dsp::Patch;

// Whether two patches sound different: stored values that differ (NaN always does) are
// compared by their normalised positions, to within 1e-6. Bypass is not part of the sound.
bool sound_differs(const Patch& a, const Patch& b) {
    for (std::size_t id = 0; id < dsp::kParamCount; ++id) {
        if (id == pid::kBypass) {
            continue;
        }
        if (a.stores_same(b, id)) {
            continue;
        }
        // Positions put parameters with different ranges on one scale, so a single tolerance
        // serves them all: 0.5 against 0.5000005 counts as equal, 0.5 against 0.501 does not.
        const float na = a.normalized(id);
        const float nb = b.normalized(id);
        if (std::isnan(na) || std::isnan(nb) || std::fabs(na - nb) > 1e-6f) {
            return true;
        }
    }
    return false;
}

// The index is not checked here; callers pass a fixed preset or one already tested against
// kFactoryPresetCount.
Scene factory_scene(std::size_t index) {
    return Scene{dsp::factory_presets()[index], static_cast<std::uint8_t>(index)};
}

}  // namespace

std::string_view AuditionError::context() const {
    switch (kind) {
        case AuditionErrorKind::Curve:
            return "curve";
        case AuditionErrorKind::Program:
            return "program";
        case AuditionErrorKind::Preset:
            return "preset";
        case AuditionErrorKind::Value:
            return "value";
        case AuditionErrorKind::Position:
            return "position";
        case AuditionErrorKind::Scene:
            return "scene";
        case AuditionErrorKind::Stage:
            return "stage";
        case AuditionErrorKind::Audition:
            return "audition";
    }
    // Reached only when the kind holds a value outside the enumerators.
    return {};
}

std::string AuditionError::message() const {
    std::string text(code());
    text += ": ";
    text += context();
    return text;
}

bool Scene::differs_from_preset() const {
    // An index past the table counts as different, which also keeps the lookup below within
    // bounds.
    if (!preset || *preset >= dsp::kFactoryPresetCount) {
        return true;
    }
    return sound_differs(patch, dsp::factory_presets()[*preset]);
}

Program Program::defaults() {
    Program p;
    p.scenes[kSceneA].patch = Patch::defaults();
    p.scenes[kSceneA].patch.set_plain(pid::kLimiterEnabled, 0.0f);
    p.scenes[kSceneA].preset.reset();
    p.scenes[kSceneB] = factory_scene(0);
    return p;
}

Program Program::starter() {
    Program p;
    p.scenes[kSceneA] = factory_scene(0);
    p.scenes[kSceneB] = factory_scene(19);
    return p;
}

bool Program::is_valid() const {
    for (const Scene& s : scenes) {
        if (!s.patch.is_valid() || (s.preset && *s.preset >= dsp::kFactoryPresetCount)) {
            return false;
        }
    }
    // Both comparisons are false for NaN, so a NaN morph is invalid. The selected byte is not
    // tested, as selected_scene accepts any value.
    return morph >= 0.0f && morph <= 1.0f;
}

Patch Program::effective() const {
    return Patch::morph(scenes[kSceneA].patch, scenes[kSceneB].patch, morph);
}

// Only 0 and 1 are ever stored; any other byte is read as B rather than indexing past the pair.
Scene& Program::selected_scene() {
    return scenes[selected != kSceneA ? kSceneB : kSceneA];
}
const Scene& Program::selected_scene() const {
    return scenes[selected != kSceneA ? kSceneB : kSceneA];
}

void Program::keep_blend() {
    // Written as a negation so that a NaN morph returns here too.
    if (!(morph > 0.0f && morph < 1.0f)) {
        return;
    }
    Scene& s = selected_scene();
    // The blend has to be computed before the morph moves. With B selected and morph 0.25, B
    // receives the blend and the morph goes to 1: the sound stays, B's former contents are
    // replaced and A is untouched.
    s.patch = effective();
    s.preset.reset();
    morph = selected != kSceneA ? 1.0f : 0.0f;
}

void Program::put_scene(Scene scene) {
    // Read before the scene and morph change, since afterwards the blend the user was hearing is
    // gone. An Input of -30 would be stored as -24, and a NaN as 0.
    const Patch e = effective();
    const float input = e.values[pid::kInput];
    scene.patch.values[pid::kInput] =
        std::isfinite(input) ? std::clamp(input, -24.0f, 24.0f) : 0.0f;
    scene.patch.switch_byte(pid::kBypass) = e.plain(pid::kBypass) > 0.5f ? 1 : 0;
    selected_scene() = std::move(scene);
    // The new scene is heard in full; unlike keep_blend, a blend in progress is dropped.
    morph = selected != kSceneA ? 1.0f : 0.0f;
}

void Program::write_value(std::size_t id, float value) {
    // Writing both scenes keeps these two equal at either end of the morph. Returning before
    // keep_blend means that a trim at morph 0.5 leaves the blend as it is.
    if (id == pid::kInput || id == pid::kBypass) {
        for (Scene& s : scenes) {
            s.patch.set_plain(id, value);
        }
        return;
    }
    keep_blend();
    selected_scene().patch.set_plain(id, value);
}

void Program::set_value(std::size_t id, float value) {
    const dsp::ParamDescriptor& d = dsp::param_descriptor(id);
    // A snapshot from before the edit. The checks below ask how things stood when the user touched
    // the control, not after the first write.
    const Patch e = effective();
    // Compared with what is heard, after clamping. Returning here also avoids collapsing a blend
    // or switching a stage on for an edit that changes nothing.
    if (d.clamp(value) == e.plain(id)) {
        return;
    }
    write_value(id, value);
    if (id == pid::kAmount || id == pid::kInput || id == pid::kBypass) {
        return;
    }
    const std::size_t sw = dsp::stage_switch_id[static_cast<std::size_t>(d.stage)];
    if (id != sw && e.plain(sw) == 0.0f) {
        write_value(sw, 1.0f);
    }
    // The range test depends on these ids being contiguous in the parameter table. Only a mix of
    // exactly 0 is raised to 75; a mix of 10 stays at 10.
    if (id >= pid::kThreshold && id <= pid::kSidechainLowCut &&
        e.values[pid::kCompressionMix] == 0.0f) {
        keep_blend();
        selected_scene().patch.set_plain(pid::kCompressionMix, 75.0f);
    }
    if ((id == pid::kDrive || id == pid::kAsymmetry) && e.values[pid::kSaturationMix] == 0.0f) {
        keep_blend();
        selected_scene().patch.set_plain(pid::kSaturationMix, 50.0f);
    }
}

void Program::copy_to_other() {
    keep_blend();
    // Folded to 0 or 1 first, so that 1 - sel below stays inside the pair.
    const std::size_t sel = selected != kSceneA ? kSceneB : kSceneA;
    scenes[1 - sel] = scenes[sel];
}

bool scenes_equal(const std::array<Scene, 2>& a, const std::array<Scene, 2>& b) {
    for (std::size_t i = 0; i < 2; ++i) {
        if (!(a[i].patch == b[i].patch) || a[i].preset != b[i].preset) {
            return false;
        }
    }
    return true;
}

bool program_changed(const Program& before, const Program& after) {
    // A change of selection alone counts, so choosing the other scene can be undone. The negated
    // equality makes a NaN morph count as changed.
    return !(before.morph == after.morph) || !scenes_equal(before.scenes, after.scenes) ||
           before.selected != after.selected;
}

std::optional<std::uint8_t> matching_factory_preset(const Program& program) {
    const Patch e = program.effective();
    const auto& presets = dsp::factory_presets();
    // Goes by sound alone and ignores the preset stored in either scene. Scanning upward makes the
    // lowest index win when several presets match.
    for (std::size_t i = 0; i < presets.size(); ++i) {
        if (!sound_differs(e, presets[i])) {
            return static_cast<std::uint8_t>(i);
        }
    }
    return std::nullopt;
}

Audition::Audition() : program_(Program::starter()) {}

Audition::Audition(Program program) : program_(std::move(program)) {}

AuditionView Audition::view() const {
    return AuditionView{program_.effective(), program_, !undo_.empty(), !redo_.empty()};
}

void Audition::record_undo(Program before) {
    // At 128 steps the oldest is dropped to make room. Redo is cleared because its programs
    // followed from a state that the new edit has left.
    if (undo_.size() >= kUndoLimit) {
        undo_.pop_front();
    }
    undo_.push_back(std::move(before));
    redo_.clear();
}

void Audition::end_gesture() {
    if (!gesture_) {
        return;
    }
    Program snapshot = std::move(*gesture_);
    gesture_.reset();
    // However many values a drag passed through, it becomes one step, and a drag that ends where
    // it began adds none and leaves redo intact.
    if (program_changed(snapshot, program_)) {
        record_undo(std::move(snapshot));
    }
}

Audition::Result Audition::apply(const AuditionRequest& request) {
    using R = AuditionRequest;
    const bool drag_step = std::holds_alternative<R::SetValue>(request.request) ||
                           std::holds_alternative<R::SetMorph>(request.request);
    // Closing the drag first gives it its own step. An Undo sent in mid-drag therefore records the
    // drag and then takes it back.
    if (!drag_step) {
        end_gesture();
    }
    const Program before = program_;
    Program& p = program_;

    struct Visitor {
        Audition& self;
        Program& p;
        // Returns an error to give back, or nothing; sets `skip_record` for history moves.
        bool skip_record = false;

        std::optional<AuditionError> operator()(const R::FactoryPreset& r) {
            if (r.index >= dsp::kFactoryPresetCount) {
                return AuditionError{AuditionErrorKind::Preset};
            }
            p.put_scene(factory_scene(static_cast<std::size_t>(r.index)));
            return std::nullopt;
        }
        std::optional<AuditionError> operator()(const R::SetValue& r) {
            // Out-of-table payloads are refused rather than fatal: the same audition runs inside a
            // host's process, where stopping would take the user's whole session down with it.
            if (r.id >= dsp::kParamCount) {
                return AuditionError{AuditionErrorKind::Value};
            }
            if (!std::isfinite(r.value)) {
                return AuditionError{AuditionErrorKind::Value};
            }
            p.set_value(r.id, r.value);
            return std::nullopt;
        }
        std::optional<AuditionError> operator()(const R::Select& r) {
            if (r.scene > kSceneB) {
                return AuditionError{AuditionErrorKind::Scene};
            }
            p.selected = r.scene;
            // The morph jumps to the chosen end and an unkept blend is lost from the program,
            // though the recorded step can bring it back.
            p.morph = r.scene == kSceneB ? 1.0f : 0.0f;
            return std::nullopt;
        }
        std::optional<AuditionError> operator()(const R::CopyToOther&) {
            p.copy_to_other();
            return std::nullopt;
        }
        std::optional<AuditionError> operator()(const R::SetMorph& r) {
            if (!std::isfinite(r.amount)) {
                return AuditionError{AuditionErrorKind::Position};
            }
            p.morph = std::clamp(r.amount, 0.0f, 1.0f);
            // Selection follows the morph only at the ends. Moving from A to 0.6 leaves A
            // selected, so a later edit keeps the blend in A; reaching 1 selects B.
            if (p.morph == 0.0f) {
                p.selected = kSceneA;
            } else if (p.morph == 1.0f) {
                p.selected = kSceneB;
            }
            return std::nullopt;
        }
        std::optional<AuditionError> operator()(const R::KeepBlend&) {
            p.keep_blend();
            return std::nullopt;
        }
        std::optional<AuditionError> operator()(const R::ResetStage& r) {
            if (r.stage >= dsp::kStageCount) {
                return AuditionError{AuditionErrorKind::Stage};
            }
            // Without this, the stage would be reset in a scene that is only partly heard.
            p.keep_blend();
            p.selected_scene().patch.copy_stage(Patch::defaults(),
                                                static_cast<dsp::ParamStage>(r.stage));
            return std::nullopt;
        }
        std::optional<AuditionError> operator()(const R::Reset&) {
            p = Program::defaults();
            return std::nullopt;
        }
        std::optional<AuditionError> operator()(const R::Undo&) {
            // Without the flag, the code after the visit would record this move as a new edit and
            // clear the redo entry just pushed. With an empty history the request succeeds and
            // changes nothing.
            skip_record = true;
            if (!self.undo_.empty()) {
                Program taken = std::move(self.undo_.back());
                self.undo_.pop_back();
                self.redo_.push_back(std::move(p));
                p = std::move(taken);
            }
            return std::nullopt;
        }
        std::optional<AuditionError> operator()(const R::Redo&) {
            skip_record = true;
            if (!self.redo_.empty()) {
                Program taken = std::move(self.redo_.back());
                self.redo_.pop_back();
                // Moving back never exceeds the cap: the two histories share it.
                self.undo_.push_back(std::move(p));
                p = std::move(taken);
            }
            return std::nullopt;
        }
        std::optional<AuditionError> operator()(const R::BeginGesture&) {
            // Any earlier drag has been closed by now. While this snapshot is held, SetValue and
            // SetMorph change the program without recording steps.
            self.gesture_ = p;
            return std::nullopt;
        }
        // Nothing is left to do: apply closed the gesture before visiting.
        std::optional<AuditionError> operator()(const R::EndGesture&) { return std::nullopt; }
    };

    Visitor visitor{*this, p};
    // Each handler checks its payload before writing, so an error leaves the program unchanged.
    if (auto error = std::visit(visitor, request.request)) {
        return std::unexpected(std::move(*error));
    }
    if (!visitor.skip_record && !gesture_ && program_changed(before, program_)) {
        record_undo(before);
    }
    return view();
}

Audition::Result Audition::set_patch(const Patch& patch) {
    // Tested before the program is built so that a bad patch is reported as Curve and not as
    // Program.
    if (!patch.is_valid()) {
        return std::unexpected(AuditionError{AuditionErrorKind::Curve});
    }
    Program next = program_;
    next.put_scene(Scene{patch, std::nullopt});
    return commit_program(next);
}

Audition::Result Audition::commit_program(const Program& program) {
    if (!program.is_valid()) {
        return std::unexpected(AuditionError{AuditionErrorKind::Program});
    }
    // Comes after the check, so a refused program leaves the drag open, and before the exchange,
    // so the drag's step does not absorb the new program.
    end_gesture();
    Program before = std::exchange(program_, program);
    if (program_changed(before, program_)) {
        record_undo(std::move(before));
    }
    return view();
}

std::expected<void, AuditionError> Audition::replace_program(const Program& program) {
    if (!program.is_valid()) {
        return std::unexpected(AuditionError{AuditionErrorKind::Program});
    }
    program_ = program;
    undo_.clear();
    redo_.clear();
    // Dropped without recording, since end_gesture would put a step from the old program into the
    // emptied history.
    gesture_.reset();
    return {};
}

std::expected<void, AuditionError> Audition::adopt_program(const Program& program) {
    if (!program.is_valid()) {
        return std::unexpected(AuditionError{AuditionErrorKind::Program});
    }
    // The unfinished drag leaves no undo step. A later Undo brings back the last recorded program
    // whole and moves the adopted one to redo.
    gesture_.reset();
    program_ = program;
    return {};
}

std::expected<Audition, AuditionError> Audition::with_scene(const Scene& scene) const {
    Program next = program_;
    next.put_scene(scene);
    // Checked after put_scene, which replaces the scene's own Input and Bypass, so bad values in
    // those two do not cause a refusal.
    if (!next.is_valid()) {
        return std::unexpected(AuditionError{AuditionErrorKind::Program});
    }
    return Audition(std::move(next));
}

}  // namespace dizirev::engine
