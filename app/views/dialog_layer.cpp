// The modal layer: one surface per frame, chosen by `dialog_surface`, and the answers of each.
#include "app/views/dialog_layer.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "app/state/app_state.hpp"
#include "app/state/catalog.hpp"
#include "app/views/main_window.hpp"
#include "app/views/preset_dialogs.hpp"
#include "app/views/settings_sheet.hpp"
#include "kit/controls/text_button.hpp"
#include "kit/dialogs/error_dialog.hpp"
#include "kit/dialogs/progress.hpp"
#include "kit/dialogs/sheet.hpp"
#include "kit/dialogs/startup.hpp"
#include "kit/dialogs/unsaved_changes.hpp"
#include "kit/i18n/language_memory.hpp"

namespace dizirev::app {
namespace {

// Shown untranslated as the subject of the unsaved question, the title of the welcome and the
// product in the failure notice.
constexpr std::string_view kProductName = "Dizirev";
constexpr std::string_view kProductVersion = "0.1.1";
// Space between the question and its answers in the two choice sheets.
constexpr float kChoiceGap = 8.0f;

// Replaces the None language with English, so the texts of this layer are looked up in a real
// language.
kit::Language layer_language(tk::Context& ctx) {
    const kit::Language language = kit::active_language(ctx);
    return language == kit::Language::None ? kit::Language::En : language;
}

// A job that says how far it is; a job that does not shows an indeterminate bar.
bool job_reports_progress(const AppState& state) {
    // Progress of exactly 0 counts as not reporting, so a job that has just started shows the
    // indeterminate bar until its first positive value.
    return state.job_running() && state.job_progress() > 0.0f;
}

std::string_view open_label_text(OpenLabel label) {
    // Any label other than OpenProject reads as opening audio.
    return label == OpenLabel::OpenProject ? "Open project" : "Open audio";
}

// [SECTION] Kit dialogs

void failure_notice(tk::Ui& ui, AppState& state) {
    // Dereferences state.notice, so it may run only when dialog_surface returned Failure. The
    // summary is translated, while the details are handed over as they are.
    kit::ErrorDialogRequest request{
        .details = state.notice_details,
        .product = kProductName,
        .version = kProductVersion,
        .summary = translate(layer_language(ui.ctx()), *state.notice),
        .id = tk::Id::of("vazozuz.adezedo"),
        .width = 520.0f,
    };
    request.header_picture = logo_painter_callback(ui.ctx());
    // Any way out of the notice dismisses it: it offers neither retry nor the logs.
    const kit::ErrorEvent event = kit::error_dialog(request, ui);
    // The notice and its details are cleared together, so old details cannot appear under a later
    // notice. Once the notice is empty, the next frame can show whatever surface it was covering.
    if (event == kit::ErrorEvent::Close) {
        state.notice.reset();
        state.notice_details.reset();
    }
}

void unsaved_question(tk::Ui& ui, AppState& state, kit::Language language,
                      std::vector<AppCommand>& commands) {
    // Answers leave as commands and state.question is not touched here, so the dialog returns each
    // frame until the question is cleared elsewhere.
    const std::string shown = dialog_document_name(state, language);
    const kit::UnsavedChangesRequest request{
        .reason =
            state.question_is_quit ? kit::UnsavedReason::Closing : kit::UnsavedReason::Opening,
        .subject = kProductName,
        .id = tk::Id::of("dizirev.unsaved"),
        .detail = shown,
        .save_by_default = dialog_save_enabled(state),
    };
    // Save asks for a plain save, not a save under a new name. The decision None means no answer
    // yet in this frame and queues nothing.
    switch (kit::unsaved_changes_dialog(request, ui)) {
        case kit::UnsavedDecision::Save:
            commands.emplace_back(cmd::SaveProject{.as = false});
            break;
        case kit::UnsavedDecision::Discard:
            commands.emplace_back(cmd::DiscardChanges{});
            break;
        case kit::UnsavedDecision::KeepEditing:
            commands.emplace_back(cmd::KeepEditing{});
            break;
        case kit::UnsavedDecision::None:
            break;
    }
}

void open_progress(tk::Ui& ui, AppState& state, kit::Language language,
                   std::vector<AppCommand>& commands) {
    // Read once, so that the choice between a fraction and the indeterminate bar is made from one
    // answer. Requires state.open_label, which is dereferenced for the title.
    const bool reports = job_reports_progress(state);
    // The fraction is clamped because the bar expects a share of the whole: 1.2 becomes 1.0. An
    // empty fraction asks for the indeterminate bar.
    const kit::ProgressRequest request{
        .title = translate(language, open_label_text(*state.open_label)),
        .status = translate(language, "Checking audio"),
        .fraction = reports ? std::optional<float>(std::clamp(state.job_progress(), 0.0f, 1.0f))
                            : std::nullopt,
        .id = tk::Id::of("dizirev.restore"),
        .width = 480.0f,
        .cancellable = true,
    };
    // Cancelling only queues the command; open_label stays set here, so the dialog stays until the
    // state changes.
    if (kit::progress_dialog(request, ui))
        commands.emplace_back(cmd::CancelJob{});
}

void welcome(tk::Ui& ui, AppState& state, kit::Language language,
             std::vector<AppCommand>& commands) {
    // The action_id texts are the link to the outcome handling below, which compares against
    // "project"; changing one side alone would send that button to the audio picker.
    kit::StartupRequest request{
        .id = tk::Id::of("dizirev.welcome.popup"),
        .title = kProductName,
        .subtitle = translate(language, "Start a mix"),
        .actions = {{.action_id = "audio",
                     .title = translate(language, "Open audio"),
                     .icon = kit::Icon{57},
                     .primary = true},
                    {.action_id = "project",
                     .title = translate(language, "Open project"),
                     .icon = kit::Icon{51},
                     .primary = false}},
        .recent = state.recent_projects,
        .sample_caption = translate(language, "Try the demo"),
        .dismiss_caption = translate(language, "Close"),
        .width = 588.0f,
    };
    request.logo = logo_painter_callback(ui.ctx());
    // An empty translation leaves the request's hint at its default instead of setting an empty
    // one.
    if (const std::string_view hint = translate(language, "Drop a stereo mix here"); !hint.empty())
        request.hint = hint;

    // Draws the dialog and reports at most one outcome for this frame; the switch turns it into a
    // command and decides whether the welcome stays.
    const kit::StartupOutcome outcome = kit::startup_dialog(request, ui);
    using Kind = kit::StartupOutcome::Kind;
    switch (outcome.kind) {
        // Nothing was chosen, so return before the line that hides the welcome.
        case Kind::None:
            return;
        case Kind::Action:
            // Two actions exist, so anything that is not "project" means audio.
            commands.emplace_back(cmd::PickFile{.kind = outcome.text == "project"
                                                            ? FileDialogKind::OpenProject
                                                            : FileDialogKind::OpenAudio});
            break;
        case Kind::Recent: {
            // The list may have changed under the sheet: a path no longer in it opens nothing.
            const auto& recent = state.recent_projects;
            // The outcome carries a path but the command takes a position, so the path is searched
            // for: the third entry becomes index 2. If it is missing, no command is queued, yet
            // the welcome still closes.
            const auto at = std::find(recent.begin(), recent.end(), outcome.text);
            if (at != recent.end())
                commands.emplace_back(
                    cmd::OpenRecent{.index = static_cast<std::uint64_t>(at - recent.begin())});
            break;
        }
        case Kind::ClearRecent:
            commands.emplace_back(cmd::ClearRecent{});
            return;  // the welcome stays open, with an empty list
        case Kind::Sample:
            commands.emplace_back(cmd::TryDemo{});
            break;
        case Kind::Closed:
            break;
    }
    // Reached by an action, a recent entry, the demo and closing. The welcome goes as soon as the
    // command is queued, before any file has been picked.
    state.welcome_visible = false;
}

// [SECTION] Application sheets

kit::SheetSpec application_sheet(std::string_view id, std::string_view title, kit::Icon icon,
                                 float width, std::string_view close_label) {
    // Shared frame of the export and save sheets. A click outside and Escape both dismiss, so each
    // caller has to give dismissal a meaning. The id must differ between sheets, because the kit
    // tells them apart by it.
    return kit::SheetSpec{
        .max_height = std::nullopt,
        .mark = kit::SheetMark::header(icon, kit::Tone::Accent, true, title, {}),
        .id = tk::Id::of(id),
        .close_label = close_label,
        .shake_id = std::nullopt,
        .width = width,
        .dismiss_on_click_outside = true,
        .dismiss_on_escape = true,
        .skip_entrance = false,
    };
}

bool sheet_button(tk::Ui& ui, std::string_view text, kit::ButtonVariant variant,
                  kit::Icon icon = kit::kNoIcon) {
    // True only in the frame of the click, so a command queued on it is queued once.
    return kit::text_button(ui, {.text = text,
                                 .size = kit::ButtonSize::Medium,
                                 .variant = variant,
                                 .leading_icon = icon})
        .clicked();
}

// The three export formats, in the order of their file dialog kinds.
constexpr std::array<std::pair<std::string_view, FileDialogKind>, 3> kExportFormats{{
    {"16-bit", FileDialogKind::ExportWav16},
    {"24-bit", FileDialogKind::ExportWav24},
    {"32-bit float", FileDialogKind::ExportWavFloat},
}};

bool export_sheet(tk::Ui& ui, AppState& state, kit::Language language,
                  std::vector<AppCommand>& commands) {
    // The return value reports dismissal only; choosing a format clears the request inside the
    // body instead.
    const kit::SheetSpec spec =
        application_sheet("dizirev.export", translate(language, "Export"), kit::Icon{64}, 454.0f,
                          translate(language, "Close"));
    // Captures locals by reference, which holds because the body is used only within
    // present_sheet, before this function returns.
    const std::function<void(tk::Ui&)> body = [&](tk::Ui& b) {
        kit::sheet_body_contents(b, b.spacing(), [&](tk::Ui& inner) {
            inner.label_wrapped(translate(language, "Monitoring is excluded from the WAV."));
            inner.horizontal([&](tk::Ui& row) {
                // One button per table row, so a new format needs only a new entry with its file
                // dialog kind.
                for (const auto& [text, kind] : kExportFormats) {
                    if (sheet_button(row, translate(language, text), kit::ButtonVariant::Neutral)) {
                        commands.emplace_back(cmd::PickFile{.kind = kind});
                        // Ends the request at once, so the sheet is not chosen again next frame
                        // while the file is being picked.
                        state.export_requested = false;
                    }
                }
            });
        });
    };
    return kit::present_sheet(spec, ui, body).dismissed;
}

// Takes no AppState because it must not end the export request: with the request still set and the
// assistant gone, dialog_surface moves from ExportChoice to Export.
bool export_choice_sheet(tk::Ui& ui, kit::Language language, std::vector<AppCommand>& commands) {
    const kit::SheetSpec spec =
        application_sheet("dizirev.export.choice", translate(language, "Export"), kit::Icon{64},
                          454.0f, translate(language, "Close"));
    const std::function<void(tk::Ui&)> body = [&](tk::Ui& b) {
        kit::sheet_body_contents(b, b.spacing(), [&](tk::Ui& inner) {
            inner.label_wrapped(translate(language, "You’re previewing a mix."));
            inner.space(kChoiceGap);
            // Either answer closes the assistant; the next frame shows the formats.
            if (sheet_button(inner, translate(language, "Keep this sound"),
                             kit::ButtonVariant::Accent))
                commands.emplace_back(cmd::CommitMixAssist{});
            if (sheet_button(inner, translate(language, "Export my version"),
                             kit::ButtonVariant::Quiet))
                commands.emplace_back(cmd::CloseMixAssist{});
        });
    };
    // True when the sheet was dismissed; show_dialogs then drops the export request.
    return kit::present_sheet(spec, ui, body).dismissed;
}

// Asks which of two mixes goes into the project. The buttons differ only in apply_first: true
// keeps the sound being heard, false saves the user's own version.
bool save_choice_sheet(tk::Ui& ui, kit::Language language, std::vector<AppCommand>& commands) {
    const kit::SheetSpec spec =
        application_sheet("dizirev.save.choice", translate(language, "Save project"), kit::Icon{65},
                          454.0f, translate(language, "Close"));
    const std::function<void(tk::Ui&)> body = [&](tk::Ui& b) {
        kit::sheet_body_contents(b, b.spacing(), [&](tk::Ui& inner) {
            inner.label_wrapped(translate(language, "Which mix should the project keep?"));
            inner.space(kChoiceGap);
            if (sheet_button(inner, translate(language, "Keep this sound"),
                             kit::ButtonVariant::Accent, kit::Icon{131}))
                commands.emplace_back(cmd::AnswerSaveChoice{.apply_first = true});
            if (sheet_button(inner, translate(language, "Save my version"),
                             kit::ButtonVariant::Quiet))
                commands.emplace_back(cmd::AnswerSaveChoice{.apply_first = false});
        });
    };
    // Dismissal is not an answer about the mix; show_dialogs turns it into KeepEditing.
    return kit::present_sheet(spec, ui, body).dismissed;
}

}  // namespace

DialogSurface dialog_surface(const AppState& state) {
    // The order of these tests is the priority of the surfaces. A lower one is not cancelled, only
    // hidden: with a notice and an unsaved question both set, the failure shows first and the
    // question follows once the notice is closed.
    if (state.notice)
        return DialogSurface::Failure;
    // UnsavedChanges and SaveChoice share state.question, so they can never be pending together,
    // but they rank differently: the welcome comes between them.
    if (state.question == Question::UnsavedChanges)
        return DialogSurface::UnsavedChanges;
    // Ranks above progress and welcome, so a naming prompt stays in front while either of those is
    // also wanted.
    if (state.naming.kind)
        return DialogSurface::PresetNaming;
    if (state.open_label)
        return DialogSurface::Progress;
    if (state.welcome_visible)
        return DialogSurface::Welcome;
    if (state.question == Question::SaveChoice)
        return DialogSurface::SaveChoice;
    // Comes last, so an export request waits behind the other surfaces. While the mix assistant is
    // open, the user first has to settle which mix is meant.
    if (state.export_requested)
        return state.mix_assist ? DialogSurface::ExportChoice : DialogSurface::Export;
    return DialogSurface::None;
}

std::string dialog_document_name(const AppState& state, kit::Language language) {
    return document_name(state, translate(language, "Demo"));
}

bool dialog_save_enabled(const AppState& state) {
    // Needs a source of some length and no job that reports progress; a running job still at 0
    // does not block saving.
    return state.source_seconds() > 0.0 && !job_reports_progress(state);
}

void show_dialogs(tk::Ui& ui, AppState& state, std::vector<AppCommand>& commands) {
    const kit::Language language = layer_language(ui.ctx());
    // Chosen once, before the settings sheet runs, so state changed by that sheet affects the
    // surface only from the next frame.
    const DialogSurface surface = dialog_surface(state);
    // Settings stands beside the Export sheet (it is drawn first) and gives way to the rest.
    if (state.settings_requested &&
        (surface == DialogSurface::None || surface == DialogSurface::Export ||
         surface == DialogSurface::ExportChoice))
        (void)settings_sheet(ui, state, commands);
    // Exactly one surface is drawn per frame. The helpers for failure, progress and the rest rely
    // on this choice for the optional values they dereference.
    switch (surface) {
        case DialogSurface::None:
            return;
        case DialogSurface::Failure:
            failure_notice(ui, state);
            return;
        case DialogSurface::UnsavedChanges:
            unsaved_question(ui, state, language, commands);
            return;
        case DialogSurface::PresetNaming:
            preset_prompt_dialog(ui, state, language, commands);
            return;
        case DialogSurface::Progress:
            open_progress(ui, state, language, commands);
            return;
        case DialogSurface::Welcome:
            welcome(ui, state, language, commands);
            return;
        case DialogSurface::SaveChoice:
            // Closing the sheet without choosing a mix calls off the save, with the same command
            // as KeepEditing in the unsaved question.
            if (save_choice_sheet(ui, language, commands))
                commands.emplace_back(cmd::KeepEditing{});
            return;
        case DialogSurface::ExportChoice:
            // Only dismissal ends the request here; after an answer it must stay set so the
            // formats can follow.
            if (export_choice_sheet(ui, language, commands))
                state.export_requested = false;
            return;
        case DialogSurface::Export:
            // Covers closing without a choice; after a format was picked the flag is already false
            // and setting it again changes nothing.
            if (export_sheet(ui, state, language, commands))
                state.export_requested = false;
            return;
    }
}

}  // namespace dizirev::app
