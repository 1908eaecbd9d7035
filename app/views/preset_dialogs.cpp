// The preset name prompt and the overwrite and delete confirmations.
#include "app/views/preset_dialogs.hpp"

#include <algorithm>

#include "app/state/catalog.hpp"
#include "base/unicode.hpp"
#include "kit/dialogs/prompt_dialog.hpp"
#include "kit/dialogs/typed_confirm.hpp"

namespace dizirev::app {
namespace {

// These numbers travel unchanged from `state.naming.kind` into `SubmitPresetNaming`, so
// renumbering one here changes what the queued command means.
constexpr std::uint8_t kNamingSaveNew = 0, kNamingRename = 1, kNamingOverwrite = 2,
                       kNamingDelete = 3;
constexpr float kNamingPromptWidth = 464.0f;

// The identity is two 16-byte halves laid end to end: bytes 0 to 15 are the preset's id, bytes 16
// to 31 its revision.
documents::PresetRef naming_preset_ref(const PresetIdentity& identity) {
    documents::PresetRef ref;
    std::copy_n(identity.begin(), 16, ref.id.bytes.begin());
    std::copy_n(identity.begin() + 16, 16, ref.revision.bytes.begin());
    return ref;
}

// Clearing the kind is what closes the dialog, since `preset_prompt_dialog` returns at once
// without one. The identity keeps its old value, which is read there only while a kind is set.
void close_naming_dialog(AppState& state) {
    state.naming.kind.reset();
    state.naming.name.clear();
}

}  // namespace

std::optional<std::string_view> preset_name_message(std::span<const documents::PresetEntry> entries,
                                                    std::uint8_t kind,
                                                    const PresetIdentity& identity,
                                                    std::string_view name) {
    // Trimming comes first, so a name of nothing but blanks counts as empty and shows no error.
    const std::string trimmed = base::trim_white_space(name);
    if (trimmed.empty())
        return std::nullopt;
    // Only a rename has an entry of its own to leave out; saving a new preset is checked against
    // all entries.
    const std::optional<documents::PresetRef> exclude =
        kind == kNamingRename ? std::optional(naming_preset_ref(identity)) : std::nullopt;
    const auto checked = documents::check_preset_name(entries, trimmed, exclude);
    if (checked)
        return std::nullopt;
    if (checked.error() == engine::EngineError::PresetNameTaken)
        return "Name already in use";
    // Both messages are untranslated literals: the view stays valid after the return, and the
    // caller translates it.
    return "Choose a different name";
}

void preset_prompt_dialog(tk::Ui& ui, AppState& state, kit::Language language,
                          std::vector<AppCommand>& commands) {
    if (!state.naming.kind)
        return;
    const std::uint8_t kind = *state.naming.kind;
    const PresetIdentity identity = state.naming.identity;
    const cmd::SubmitPresetNaming submit{kind, identity};

    if (kind == kNamingSaveNew || kind == kNamingRename) {
        const std::optional<std::string_view> message =
            preset_name_message(state.library.entries, kind, identity, state.naming.name);
        const kit::PromptRequest request{
            .max_chars = documents::kMaxPresetNameCharacters,
            .id = tk::Id::of("dizirev.preset.name"),
            .title = translate(language, kind == kNamingSaveNew ? "Save preset" : "Rename"),
            .label = translate(language, "Preset name"),
            .confirm_label = translate(language, kind == kNamingSaveNew ? "Save" : "Rename"),
            .error = message ? std::optional(translate(language, *message)) : std::nullopt,
            .width = kNamingPromptWidth,
            .icon = kit::Icon{kind == kNamingSaveNew ? std::uint8_t{65} : std::uint8_t{82}},
        };
        switch (kit::prompt_dialog(request, ui, state.naming.name)) {
            // Confirming queues the request but leaves `state.naming` as it is. The command is
            // built from the kind and identity alone, so closing here would erase the typed name
            // before the command is handled.
            case kit::PromptResult::Confirmed:
                commands.emplace_back(submit);
                return;
            case kit::PromptResult::Cancelled:
                close_naming_dialog(state);
                return;
            case kit::PromptResult::None:
                return;
        }
        return;
    }
    // An unknown kind draws nothing and leaves the request pending.
    if (kind != kNamingOverwrite && kind != kNamingDelete)
        return;
    // The subject is a view into `state.naming.name`, so the name must stay unchanged until the
    // dialog call returns; cancelling clears it only after that.
    const kit::ConfirmRequest request{
        .subject = std::string_view(state.naming.name),
        .token = std::nullopt,
        .message = translate(language, kind == kNamingOverwrite
                                           ? "Replace this preset with the current sound?"
                                           : "Remove this preset from your library?"),
        .id = tk::Id::of("dizirev.preset.change"),
        .kind = kind == kNamingOverwrite ? kit::ConfirmKind::Replace : kit::ConfirmKind::Delete,
    };
    switch (kit::typed_confirm_dialog(request, ui)) {
        case kit::ConfirmResult::Confirmed:
            commands.emplace_back(submit);
            return;
        case kit::ConfirmResult::Cancelled:
            close_naming_dialog(state);
            return;
        case kit::ConfirmResult::None:
            return;
    }
}

}  // namespace dizirev::app
