// The A/B audition: the sound being worked on is a Program of two scenes blended by a morph
// amount. An Audition applies the interface's edit requests to one program and keeps an undo
// history of at most 128 steps, a redo history and an open edit gesture (a drag that becomes
// one undo step). Everything runs synchronously on the caller's thread.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "dsp/params.hpp"

namespace dizirev::engine {

inline constexpr std::size_t kUndoLimit = 128;

// Scene indices in `Program::scenes` and values of `Program::selected`.
inline constexpr std::uint8_t kSceneA = 0;
inline constexpr std::uint8_t kSceneB = 1;

struct Scene {
    dsp::Patch patch;
    // The factory preset (0..71) the scene was loaded from. Edits keep it; it goes only when a
    // blend or a patch without a preset is written into the scene.
    std::optional<std::uint8_t> preset;

    // True when the scene no longer sounds like its factory preset (Bypass is ignored, and
    // positions closer than 1e-6 count as equal), or when it has none.
    [[nodiscard]] bool differs_from_preset() const;
};

struct Program {
    float morph = 0.0f;  // 0 = scene A, 1 = scene B
    std::array<Scene, 2> scenes{};
    std::uint8_t selected = kSceneA;

    // Scene A at the patch defaults with the limiter off, scene B factory preset 0.
    [[nodiscard]] static Program defaults();
    // Scene A factory preset 0, scene B factory preset 19: what a new session starts with.
    [[nodiscard]] static Program starter();

    // Both patches valid, every preset index below 72, morph within 0..1.
    [[nodiscard]] bool is_valid() const;
    // What the chain plays: the morph of the two scenes.
    [[nodiscard]] dsp::Patch effective() const;

    [[nodiscard]] Scene& selected_scene();
    [[nodiscard]] const Scene& selected_scene() const;

    // Strictly between the ends, writes the heard blend into the selected scene and moves the
    // morph to that scene's end.
    void keep_blend();
    // Puts a scene into the selected slot, keeping the Input trim and Bypass the user hears.
    void put_scene(Scene scene);
    // Writes one value: Input and Bypass into both scenes, anything else into the selected
    // scene after keeping the blend.
    void write_value(std::size_t id, float value);
    // The interface's edit of one parameter, with its conveniences (a touched stage turns on;
    // shaping a silent compressor or saturator makes it audible).
    void set_value(std::size_t id, float value);
    // Copies the selected scene (after keeping the blend) over the other one.
    void copy_to_other();
};

// Scene by scene: values equal as floats (NaN never equal), switch bytes and presets equal.
[[nodiscard]] bool scenes_equal(const std::array<Scene, 2>& a, const std::array<Scene, 2>& b);
// Whether an edit changed the program (morph, scenes or selection).
[[nodiscard]] bool program_changed(const Program& before, const Program& after);
// The lowest factory preset index the effective patch sounds like, if any.
[[nodiscard]] std::optional<std::uint8_t> matching_factory_preset(const Program& program);

// What an audition refused. The kind names the refused argument; the interface reads the code
// ("invalid_argument" for every kind) and the context text given with each kind.
enum class AuditionErrorKind : std::uint8_t {
    Curve,     // "curve": a patch that is not valid (set_patch, apply_user_preset)
    Program,   // "program": a program that is not valid (commit_program, replace_program,
               // with_scene)
    Preset,    // "preset": a factory preset index of 72 or more
    Value,     // "value": a NaN or infinite value, or a parameter id outside 0..38
    Position,  // "position": a NaN or infinite morph amount
    Scene,     // "scene": a scene other than A or B to select
    Stage,     // "stage": a stage code outside 0..6 to reset
    Audition,  // "audition": a request the audition bank does not take (a kind it never takes,
               // any edit while busy, a slot index it does not hold)
};

struct AuditionError {
    AuditionErrorKind kind = AuditionErrorKind::Value;

    // "invalid_argument", whatever the kind.
    [[nodiscard]] std::string_view code() const { return "invalid_argument"; }
    // What was refused, as listed with the kinds ("curve", "program", "preset", ...).
    [[nodiscard]] std::string_view context() const;
    // The diagnostic: the code, then what was refused ("invalid_argument: position").
    [[nodiscard]] std::string message() const;

    friend bool operator==(const AuditionError&, const AuditionError&) = default;
};

// One edit request from the interface. The kind number of a request is its variant index.
struct AuditionRequest {
    struct FactoryPreset {
        std::uint64_t index;
    };
    struct SetValue {
        std::uint32_t id;
        float value;
    };
    struct Select {
        std::uint8_t scene;
    };
    struct CopyToOther {};
    struct SetMorph {
        float amount;
    };
    struct KeepBlend {};
    struct ResetStage {
        std::uint8_t stage;
    };
    struct Reset {};
    struct Undo {};
    struct Redo {};
    struct BeginGesture {};
    struct EndGesture {};

    using Kind = std::variant<FactoryPreset, SetValue, Select, CopyToOther, SetMorph, KeepBlend,
                              ResetStage, Reset, Undo, Redo, BeginGesture, EndGesture>;
    Kind request;

    template <typename R>
    requires std::constructible_from<Kind, R> AuditionRequest(R r)
        : request(std::move(r)) {}  // NOLINT: implicit by design

    [[nodiscard]] std::size_t kind() const { return request.index(); }
};

struct AuditionView {
    dsp::Patch params;  // the effective patch after the request
    Program program;
    bool can_undo = false;
    bool can_redo = false;
};

// Anything with a `patch` member: a stored preset of the user's library.
template <typename P>
concept StoredPresetLike = requires(const P& p) {
    { p.patch } -> std::convertible_to<const dsp::Patch&>;
};

class Audition {
  public:
    using Result = std::expected<AuditionView, AuditionError>;

    // Starts on the starter program with empty histories and no gesture.
    Audition();

    [[nodiscard]] AuditionView view() const;
    // Applies one request and gives the view after it.
    // Fails, leaving program, histories and gesture as they were (a request other than SetValue
    // and SetMorph has closed an open gesture first), with:
    //   Preset    a FactoryPreset index of 72 or more;
    //   Value     a SetValue with a non-finite value or an id outside 0..38;
    //   Position  a SetMorph with a non-finite amount;
    //   Scene     a Select of neither A nor B;
    //   Stage     a ResetStage code outside 0..6.
    [[nodiscard]] Result apply(const AuditionRequest& request);

    // Puts a patch (no preset) into the selected scene as one undo step; "curve" when invalid.
    [[nodiscard]] Result set_patch(const dsp::Patch& patch);
    // The same with the patch of a preset from the user's library.
    template <StoredPresetLike P>
    [[nodiscard]] Result apply_user_preset(const P& stored) {
        return set_patch(stored.patch);
    }
    // Replaces the whole program as one undo step; "program" when invalid.
    [[nodiscard]] Result commit_program(const Program& program);
    // Replaces the program and forgets both histories and any gesture (a document was loaded).
    [[nodiscard]] std::expected<void, AuditionError> replace_program(const Program& program);
    // Takes a program that changed outside the interface (a host's automation) and keeps both
    // histories, so that the user's own steps can still be undone; closes any gesture.
    [[nodiscard]] std::expected<void, AuditionError> adopt_program(const Program& program);
    // Closes an open gesture, recording its net change as one undo step.
    void end_gesture();
    // A new audition on a copy of this program with the scene put into the selected slot.
    [[nodiscard]] std::expected<Audition, AuditionError> with_scene(const Scene& scene) const;

    [[nodiscard]] const Program& program() const { return program_; }
    [[nodiscard]] const std::deque<Program>& undo() const { return undo_; }
    [[nodiscard]] const std::deque<Program>& redo() const { return redo_; }
    [[nodiscard]] const std::optional<Program>& gesture() const { return gesture_; }

  private:
    explicit Audition(Program program);
    void record_undo(Program before);

    Program program_;
    std::deque<Program> undo_;  // oldest at the front
    std::deque<Program> redo_;
    std::optional<Program> gesture_;
};

}  // namespace dizirev::engine
