// The preset store's requests: the library listing, saving, renaming, overwriting and deleting
// user presets through the naming dialog, and applying one.
#include <algorithm>
#include <utility>

#include "app/state/app_state.hpp"

namespace dizirev::app {

namespace {

// The kinds are plain bytes shared with the naming dialog. kDelete must stay the highest, because
// open_preset_naming() rejects anything above it.
constexpr std::uint8_t kSaveNew = 0, kRename = 1, kOverwrite = 2, kDelete = 3;

// This is the reverse of preset_identity(): bytes 0 to 15 are the id and bytes 16 to 31 the
// revision.
documents::PresetRef ref_of(const PresetIdentity& identity) {
    documents::PresetRef ref;
    std::copy_n(identity.begin(), 16, ref.id.bytes.begin());
    std::copy_n(identity.begin() + 16, 16, ref.revision.bytes.begin());
    return ref;
}

// Only the ends are trimmed, so "  Warm  Hall " becomes "Warm  Hall" with its inner spaces kept. A
// name of blanks alone becomes empty.
std::string trimmed_preset_name(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

// Because the revision is part of the identity, an entry whose revision has changed no longer
// matches an identity taken earlier, and the lookups below report it as changed.
PresetIdentity preset_identity(const documents::PresetEntry& entry) {
    PresetIdentity identity{};
    std::copy(entry.id.bytes.begin(), entry.id.bytes.end(), identity.begin());
    std::copy(entry.revision.bytes.begin(), entry.revision.bytes.end(), identity.begin() + 16);
    return identity;
}

std::expected<void, engine::EngineError> AppState::request_presets(
    documents::PresetRequest request) {
    // The store starts with the first request. If that fails, presets stays empty and the next
    // request tries again.
    if (!presets) {
        auto started = documents::start_preset_store(notifier);
        if (!started)
            return std::unexpected(engine::EngineError::WriteFailed);
        presets.emplace(std::move(*started));
    }
    return documents::send_preset_request(*presets, audition, std::move(request));
}

void AppState::refresh_library() {
    // The list is not reloaded while a reply is pending or the naming dialog is open, so an open
    // dialog does not trigger a reload of the list it refers to.
    if ((presets && presets->reply_pending) || naming.kind)
        return;
    if (auto sent = request_presets(documents::preset_request::List{}); !sent)
        show_preset_error(sent.error());
}

void AppState::show_preset_error(engine::EngineError error, std::string details) {
    using E = engine::EngineError;
    switch (error) {
        case E::InvalidPresetName:
            set_notice("Choose a different name");
            return;
        case E::PresetNameTaken:
            set_notice("Name already in use");
            return;
        case E::PresetChanged:
            // The refresh can show an error of its own, so this message is set after it.
            refresh_library();
            set_notice("This preset changed in another window");
            return;
        case E::WorkerBusy:
            set_notice("Finish the current task first");
            return;
        default:
            set_notice("File error");
            set_notice_details(std::move(details));
            return;
    }
}

void AppState::open_preset_naming(std::uint8_t kind, const PresetIdentity& identity) {
    if (kind > kDelete)
        return;
    // Both kinds save the sound of the audition, so the version selected in an open assist has to
    // be written there first.
    if (kind == kSaveNew || kind == kOverwrite)
        commit_mix_assist();
    std::string name;
    if (kind != kSaveNew) {
        const auto found = std::find_if(library.entries.begin(), library.entries.end(),
                                        [&identity](const documents::PresetEntry& e) {
                                            return preset_identity(e) == identity;
                                        });
        // The entry is gone or has another revision, so no dialog opens on stale data.
        if (found == library.entries.end()) {
            refresh_library();
            set_notice("This preset changed in another window");
            return;
        }
        name = found->name;
    }
    naming = PresetNaming{kind, identity, std::move(name)};
}

void AppState::submit_preset_naming(std::uint8_t kind, const PresetIdentity& identity) {
    const std::string name = trimmed_preset_name(naming.name);
    // List only fills the variable until the switch picks the real request; an unknown kind
    // returns before anything is sent.
    documents::PresetRequest request = documents::preset_request::List{};
    switch (kind) {
        case kSaveNew:
            request = documents::preset_request::Create{name};
            break;
        case kRename:
            request = documents::preset_request::Rename{ref_of(identity), name};
            break;
        case kOverwrite:
            // An overwrite carries no name or sound, only the reference; request_presets() passes
            // the audition along with it.
            request = documents::preset_request::Update{ref_of(identity)};
            break;
        case kDelete:
            request = documents::preset_request::Delete{ref_of(identity)};
            break;
        default:
            return;
    }
    // After a refusal naming.kind is still set, so the dialog stays open with the typed name.
    if (auto sent = request_presets(std::move(request)); !sent) {
        show_preset_error(sent.error());
        return;
    }
    // The dialog closes before the outcome is known. The name is left in place and the request is
    // remembered, so handle_preset_reply() can open the dialog again.
    naming.kind.reset();
    preset_request_sent = PresetRequestSent{kind, identity};
}

void AppState::apply_user_preset(const PresetIdentity& identity) {
    const auto found = std::find_if(
        library.entries.begin(), library.entries.end(),
        [&identity](const documents::PresetEntry& e) { return preset_identity(e) == identity; });
    if (found == library.entries.end()) {
        refresh_library();
        set_notice("This preset changed in another window");
        return;
    }
    // The selection moves and the assist closes only once the audition has accepted the preset; a
    // refusal changes neither.
    if (audition.apply_user_preset(*found)) {
        selected_user_preset = found->id.bytes;
        close_mix_assist();
    }
}

void AppState::poll_presets() {
    if (!presets)
        return;
    if (std::optional<documents::PresetReply> reply = documents::poll_preset_reply(*presets))
        handle_preset_reply(std::move(*reply));
}

void AppState::handle_preset_reply(documents::PresetReply reply) {
    using E = engine::EngineError;
    // Taking the record out ties it to this one reply, so the reply to a later plain listing is
    // not reported as saved.
    const std::optional<PresetRequestSent> sent = std::exchange(preset_request_sent, std::nullopt);
    if (!reply) {
        const E error = reply.error().error;
        if (sent && (error == E::InvalidPresetName || error == E::PresetNameTaken ||
                     error == E::WorkerBusy)) {
            // The dialog opens again with the same request and the name the user typed.
            naming.kind = sent->kind;
            naming.identity = sent->identity;
        }
        show_preset_error(error, std::move(reply.error().details));
        return;
    }
    if (sent) {
        set_status("Saved");
        // The preset just written becomes the selected one. The old selection is cleared first, so
        // a reply without a written entry leaves none; renaming and deleting keep the selection.
        if (sent->kind == kSaveNew || sent->kind == kOverwrite) {
            naming.name.clear();
            selected_user_preset.reset();
            if (reply->written)
                selected_user_preset = reply->written->id.bytes;
        }
    }
    // This comes last because it moves out of the reply, whose written entry is read above.
    library = std::move(*reply);
}

}  // namespace dizirev::app
