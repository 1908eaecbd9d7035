/*
 * Builds gallery scenes that show the kit's dialogs and callouts in fixed situations.
 * add_sheet_scenes lists them, and each entry pairs a window size and an input script with a draw
 * function that runs once per frame and rebuilds its request from constants. Each draw function
 * starts with sheet_backdrop_scene, because the fonts and the theme have to be in place before a
 * dialog draws. Search texts given to a dialog are kept in the context under a fixed id, not in
 * SceneState, from which only the palette is read here. The dialogs' results are dropped, so a
 * pressed button changes nothing in the scene's own data.
 */
#include "kit/gallery/sheet_scenes.hpp"

#include <optional>
#include <string>

#include "kit/dialogs/about.hpp"
#include "kit/dialogs/callout.hpp"
#include "kit/dialogs/error_dialog.hpp"
#include "kit/dialogs/notices.hpp"
#include "kit/dialogs/program_notices.hpp"
#include "kit/dialogs/progress.hpp"
#include "kit/dialogs/prompt_dialog.hpp"
#include "kit/dialogs/shortcuts.hpp"
#include "kit/dialogs/startup.hpp"
#include "kit/dialogs/typed_confirm.hpp"
#include "kit/dialogs/unsaved_changes.hpp"
#include "kit/fonts/kit_text.hpp"
#include "kit/primitives/icons.hpp"
#include "kit/theme/apply.hpp"
#include "kit/theme/palette.hpp"

namespace dizirev::tk::gallery {

namespace {

// Whether the kit's fonts were registered on this context.
struct SheetSceneFonts {
    bool registered = false;
};

// The kit's fonts and the scene's palette, then a stand-in workspace under the sheet.
void sheet_backdrop_scene(Ui& ui, const SceneState& state) {
    // A reference into the context's memory, so setting the flag below lasts into later frames. A
    // new context starts with false and gets its own registration.
    SheetSceneFonts& fonts = ui.memory().get_or_default<SheetSceneFonts>(Id::of("gallery.fonts"));
    if (!fonts.registered) {
        kit::register_fonts(ui.ctx());
        fonts.registered = true;
    }
    const kit::ThemePalette palette = state.palette == Palette::Dark
                                          ? kit::ThemePalette::dark_palette()
                                          : kit::ThemePalette::light_palette();
    // Applied every frame, not once like the fonts, because draw_scene sets the palette per call
    // and one context may be drawn dark and then light. It comes before the caller's dialog so
    // that the dialog is drawn with this theme.
    kit::apply_theme_in_ui(palette, ui);
    const Painter p = ui.painter();
    const Rect r = ui.max_rect();
    p.rect_filled(r, {}, palette.background);
    // A plot and a row of controls, so the scrim has something to dim.
    const Rect plot{{r.min.x + 20, r.min.y + 20}, {r.max.x - 20, r.min.y + 220}};
    p.rect_filled(plot, CornerRadii::same(8), palette.surface);
    std::vector<Vec2> curve;
    // Sixty-one points from the plot's left edge to its right edge. The swing shrinks from 60 to
    // 24 points as 1 - 0.6t falls from 1 to 0.4, so the curve stays inside the plot, which reaches
    // 100 points either side of its centre. At t = 0.5 the offset is 60 * sin(4.5) * 0.7, about
    // -41, which is above the centre because y grows downwards.
    for (int i = 0; i <= 60; ++i) {
        const float t = static_cast<float>(i) / 60.0f;
        curve.push_back({plot.min.x + t * plot.width(),
                         plot.center().y + 60.0f * std::sin(t * 9.0f) * (1.0f - 0.6f * t)});
    }
    p.polyline(curve, false, {2.0f, palette.accent});
    // Blocks 100 wide, placed every 120, leave gaps of 20: block 0 covers 20 to 120 from the left
    // edge and block 5 covers 620 to 720. The positions ignore the area's width, so in an area
    // narrower than 720 the last block runs past the right edge.
    for (int i = 0; i < 6; ++i) {
        const float x = r.min.x + 20 + static_cast<float>(i) * 120.0f;
        p.rect_filled({{x, r.min.y + 240}, {x + 100, r.min.y + 268}}, CornerRadii::same(6),
                      palette.raised);
    }
}

// Makes the same choice as sheet_backdrop_scene, for scenes that need a palette colour of their
// own. The two must stay in step, or such a scene would mix colours of one palette with the
// applied theme of the other.
kit::ThemePalette ui_theme_of(const SceneState& state) {
    return state.palette == Palette::Dark ? kit::ThemePalette::dark_palette()
                                          : kit::ThemePalette::light_palette();
}

const Id kErrorId = Id::of("gallery.error");

// All texts are constants, so the picture does not depend on the machine's real disk, paths or
// version. The state serves only to pick the backdrop's palette.
void draw_error(Ui& ui, SceneState& state) {
    sheet_backdrop_scene(ui, state);
    (void)kit::error_dialog(
        {.message = "The export stopped because the disk is full. Free some space and try again.",
         .details = "write_wav: ENOSPC (No space left on device)\n  at export_job::flush\n"
                    "  at files_worker::run\n  path: /home/mira/Exports/Night Drive.wav",
         .product = "Dizirev",
         .version = "0.1.1",
         .summary = "The mix could not be exported.",
         .id = kErrorId,
         .width = 560.0f,
         .details_open = true,
         .show_retry = true,
         .show_reveal_logs = true},
        ui);
}

// Both flags go straight into the request and all else is shared by the scenes that use it. The
// saving scene passes true for both. The entrance scene passes false for both, as the discard
// scene does, and differs from that one only in its name and its empty script.
void draw_unsaved(Ui& ui, SceneState& state, bool save_by_default, bool saving) {
    sheet_backdrop_scene(ui, state);
    (void)kit::unsaved_changes_dialog({.reason = kit::UnsavedReason::Closing,
                                       .subject = "Dizirev",
                                       .id = Id::of("gallery.unsaved"),
                                       .detail = "Night Drive.cvproject",
                                       .second_detail = "Edited 4 minutes ago",
                                       .save_by_default = save_by_default,
                                       .saving = saving},
                                      ui);
}

void draw_welcome(Ui& ui, SceneState& state, int actions) {
    sheet_backdrop_scene(ui, state);
    // The logo callback captures nothing, so it stays valid however long the request or a copy of
    // it is kept. The recent paths are plain text to this code, which neither opens them nor
    // checks that they exist.
    kit::StartupRequest request{
        .id = Id::of("gallery.welcome"),
        .title = "Dizirev",
        .subtitle = "Start a mix",
        .recent = {"/home/mira/Projects/Night Drive.cvproject",
                   "/home/mira/Projects/Clients/2026/Mastering/Harbour Lights (final).cvproject",
                   "/srv/audio/sessions/Live at the Mill.cvproject",
                   "/home/mira/Desktop/Sketch 14.cvproject",
                   "/media/usb/Backups/Old Town Demo.cvproject"},
        .version = "0.1.1",
        .hint = "Drop a stereo mix here",
        .logo = [](const Painter& p,
                   Rect r) { kit::paint_icon(kit::Icon{110}, p, r, Color32::from_hex(0x94A3FF)); },
        .sample_caption = "Try the demo",
        .width = 588.0f};
    request.actions.push_back({.subtitle = "WAV, AIFF, FLAC, MP3, Ogg, M4A",
                               .action_id = "audio",
                               .title = "Open audio",
                               .icon = kit::Icon{57},
                               .primary = true});
    // A threshold, not a count: 1 leaves "Open audio" alone, while 2 would give the same three
    // actions as 3. The first action is added unconditionally, so 0 would still show one.
    if (actions > 1) {
        request.actions.push_back({.subtitle = "A saved cvproject bundle",
                                   .action_id = "project",
                                   .title = "Open project",
                                   .icon = kit::Icon{54}});
        request.actions.push_back({.subtitle = "Process the input device",
                                   .action_id = "live",
                                   .title = "Live input",
                                   .icon = kit::Icon{105}});
    }
    (void)kit::startup_dialog(request, ui);
}

// The variants of the progress sheet. Each one is a small change to the common request in
// draw_progress.
enum class ProgressLook { Steps, Busy, Cancelling };

void draw_progress(Ui& ui, SceneState& state, ProgressLook look) {
    sheet_backdrop_scene(ui, state);
    // The common request is determinate, 62 % done after 14.2 s. These are fixed values, so they
    // stay the same while the scene's clock moves on.
    kit::ProgressRequest request{.title = "Exporting Night Drive",
                                 .detail = "48 kHz, 24-bit WAV",
                                 .status = "Rendering the chain, pass 2 of 2",
                                 .fraction = 0.62f,
                                 .id = Id::of("gallery.progress"),
                                 .elapsed_seconds = 14.2f,
                                 .footer_note = "Night Drive.wav",
                                 .width = 480.0f,
                                 .cancellable = true};
    if (look == ProgressLook::Steps)
        request.steps = {{"Decode the source", kit::StepState::Done},
                         {"Measure loudness and true peak", kit::StepState::Done},
                         {"Render the chain", kit::StepState::Active},
                         {"Write the WAV file", kit::StepState::Pending}};
    // Clears the 0.62 set above, which makes the progress indeterminate, and replaces the status,
    // since "pass 2 of 2" belongs to a measured export. The scene scripts 60 frames instead of 26,
    // so its picture is frame 65, about 1.08 s in.
    if (look == ProgressLook::Busy) {
        request.fraction = std::nullopt;
        request.status = "Waiting for the files worker";
    }
    // Only the flag changes; the fraction and the status stay those of the running export.
    if (look == ProgressLook::Cancelling)
        request.cancelling = true;
    (void)kit::progress_dialog(request, ui);
}

// Naming a preset: the name is taken and close to the limit (its counter in the warning colour).
void draw_prompt(Ui& ui, SceneState& state) {
    sheet_backdrop_scene(ui, state);
    // Made anew in every frame, so whatever the dialog writes into it is gone by the next one and
    // the field starts from the same text again. The name has 20 characters against the limit of
    // 24.
    std::string name = "Late Night Drive Bus";
    (void)kit::prompt_dialog({.max_chars = 24,
                              .id = Id::of("gallery.prompt"),
                              .title = "Save Preset",
                              .placeholder = "Preset name",
                              .subtitle = "Stored with your user presets",
                              .label = "Preset name",
                              .confirm_label = "Save",
                              .error = "A preset with this name already exists.",
                              .width = 460.0f,
                              .icon = kit::Icon{54}},
                             ui, name);
}

// Deleting a preset by typing its name: partly typed, diverged, or complete. The typed text is
// handed to the dialog by typing it in the scene's first frame.
std::vector<std::vector<Event>> typed_frames(std::string_view typed) {
    // As many frames as settle_frames gives by default, so these sheets settle for as long as the
    // others. The text sits in the third list, which play_scene reaches as its seventh frame: four
    // settling frames and two empty lists come first, and 23 empty lists follow before the
    // picture. The list must keep at least three entries for the index to be valid.
    std::vector<std::vector<Event>> frames(26);
    frames[2].push_back(event::Text{std::string(typed)});
    return frames;
}

// Takes no typed text as an argument: the confirm scenes share this function and differ only in
// the script that types into it. The token is what that text is measured against, so changing it
// means changing the scripts in add_sheet_scenes too.
void draw_confirm(Ui& ui, SceneState& state) {
    sheet_backdrop_scene(ui, state);
    (void)kit::typed_confirm_dialog(
        {.subject = "Warm Tape Bus",
         .token = "Warm Tape Bus",
         .message = "The preset is removed from your user presets. Projects that use it keep "
                    "their own copy of its settings.",
         .id = Id::of("gallery.confirm"),
         .kind = kit::ConfirmKind::Delete},
        ui);
}

// The program's notices with a search kept in the dialog's memory: "mit" narrows the list, a
// text found nowhere shows the empty state with its Clear button.
void draw_notices(Ui& ui, SceneState& state, std::string_view query) {
    sheet_backdrop_scene(ui, state);
    const Id id = Id::of("gallery.notices");
    // Seeds the search before the dialog is drawn, so that its first frame is already filtered.
    // The check keeps a stored text from being overwritten, so a query already kept under this id
    // wins over the scene's own. A search cleared in the dialog is filled in again on the next
    // frame.
    if (kit::notices_query(ui.ctx(), id).empty())
        kit::store_notices_query(ui.ctx(), id, std::string(query));
    (void)kit::notices_dialog({.id = id, .text = kit::program_notices(), .width = 560.0f}, ui);
}

// The shortcuts reference: every section, one section with a search text, or a text that
// matches nothing.
void draw_shortcuts(Ui& ui, SceneState& state, std::string_view query,
                    std::optional<std::size_t> category) {
    sheet_backdrop_scene(ui, state);
    const Id id = Id::of("gallery.shortcuts");
    kit::ShortcutsRequest request{.id = id, .width = 560.0f};
    // Filled before the filter is looked up below, because that lookup takes the number of groups.
    request.groups = {
        {"Transport",
         {{"Space", "Play or pause"}, {"Home", "Back to the start"}, {"L", "Loop the selection"}},
         kit::Icon{105}},
        {"Editing",
         {{"Ctrl / Cmd+Z", "Undo"},
          {"Ctrl / Cmd+Shift+Z / Ctrl+Y", "Redo"},
          {"Cmd+S", "Save the project"},
          {"Ctrl++", "Zoom in"}},
         kit::Icon{54}},
        {"View", {{"F11", "Full screen"}, {"Option+B", "Bypass the chain"}}, kit::Icon{1}}};
    // Stores the filter only while the kept search text is empty and the scene asks for one. With
    // an empty query and no category, as in "sheet-shortcuts", nothing is stored and the full list
    // shows. A category with an empty query would be stored again every frame, since the kept text
    // stays empty.
    if (kit::shortcuts_view_state(ui.ctx(), id, request.groups.size()).query.empty() &&
        (!query.empty() || category))
        kit::store_shortcut_filter(ui.ctx(), id, {std::string(query), category});
    (void)kit::shortcuts_dialog(request, ui);
}

// Four toned callouts stacked on the window's background.
void draw_callouts(Ui& ui, SceneState& state) {
    sheet_backdrop_scene(ui, state);
    // The backdrop call is still needed although its drawing is covered below: it registers the
    // fonts and applies the theme that the callouts use.
    const kit::ThemePalette palette = ui_theme_of(state);
    // Over the stand-in workspace, the whole window in the background colour.
    ui.painter()
        .with_clip(ui.ctx().viewport().screen_rect)
        .rect_filled(ui.ctx().viewport().screen_rect, {}, palette.background);
    const Rect area{{ui.max_rect().min.x + 24, ui.max_rect().min.y + 24},
                    {ui.max_rect().max.x - 24, ui.max_rect().max.y - 24}};
    // One child area, inset by 24 points on each side, takes all the callouts, so each is placed
    // after the one before it with 12 points between them. Each has its own id because they are
    // drawn in the same frame.
    Ui col = ui.child(area, Layout{});
    col.set_spacing({8.0f, 12.0f});
    (void)kit::show_callout({.message = "Updates are checked once a day while the program runs.",
                             .id = Id::of("gallery.callout.neutral"),
                             .tone = kit::Tone::Neutral},
                            col);
    (void)kit::show_callout({.title = "Version 0.2.0 is ready",
                             .message = "It will be installed when you restart the program.",
                             .note = "Your settings and presets are kept.",
                             .id = Id::of("gallery.callout.success"),
                             .tone = kit::Tone::Success},
                            col);
    (void)kit::show_callout({.title = "Download incomplete",
                             .message = "The connection dropped at 64 %. Try again later.",
                             .action_label = "Dismiss",
                             .id = Id::of("gallery.callout.warning"),
                             .tone = kit::Tone::Warning,
                             .strong = true},
                            col);
    (void)kit::show_callout({.title = "The update could not be prepared",
                             .message = "The downloaded file did not match its signature.",
                             .action_label = "Retry",
                             .id = Id::of("gallery.callout.danger"),
                             .tone = kit::Tone::Danger},
                            col);
}

// About, wide enough for one footer row, or narrow enough that the buttons stack.
void draw_about(Ui& ui, SceneState& state, float width) {
    sheet_backdrop_scene(ui, state);
    (void)kit::about_sheet(
        {.id = Id::of("gallery.about"),
         .width = width,
         .product_id = "dizirev",
         .product_name = "Dizirev",
         .version = "0.1.1",
         .tagline = "A mix-bus processor for the last stage of a mix",
         .facts = {{"Audio", "ALSA default, 48 kHz, 256 frames", false},
                   {"Build ID", "2026-12-16 a1b2c3d", true}},
         .location = kit::AboutLocation{"Settings", "/home/mira/.config/dizirev"}},
        ui);
}

// Frames enough for the entrance to settle (0.348 s at 60 frames a second) before the picture;
// more where a sweeping mark should be caught inside its track.
std::vector<std::vector<Event>> settle_frames(std::size_t frames = 26) {
    // Each empty list is a frame without input, not a skipped one, so the clock still moves.
    // play_scene adds four frames before these and one after, so the default of 26 makes the
    // picture frame 31, about 0.52 s in and past the entrance.
    return std::vector<std::vector<Event>>(frames);
}

}  // namespace

// Existing entries of the list are left alone. Names must be unique, because picture_name builds
// the file name from the scene's name and the palette. The lambdas capture nothing, so the scenes
// can be copied and can outlive this call.
void add_sheet_scenes(std::vector<Scene>& out) {
    out.push_back({"sheet-error", 760, 620, settle_frames(), draw_error});
    out.push_back({"sheet-unsaved-save", 700, 420, settle_frames(),
                   [](Ui& ui, SceneState& s) { draw_unsaved(ui, s, true, false); }});
    out.push_back({"sheet-unsaved-discard", 700, 420, settle_frames(),
                   [](Ui& ui, SceneState& s) { draw_unsaved(ui, s, false, false); }});
    out.push_back({"sheet-unsaved-saving", 700, 420, settle_frames(),
                   [](Ui& ui, SceneState& s) { draw_unsaved(ui, s, true, true); }});
    out.push_back({"sheet-welcome-1", 760, 620, settle_frames(),
                   [](Ui& ui, SceneState& s) { draw_welcome(ui, s, 1); }});
    out.push_back({"sheet-welcome-3", 760, 700, settle_frames(),
                   [](Ui& ui, SceneState& s) { draw_welcome(ui, s, 3); }});
    out.push_back({"sheet-progress-steps", 700, 560, settle_frames(),
                   [](Ui& ui, SceneState& s) { draw_progress(ui, s, ProgressLook::Steps); }});
    out.push_back({"sheet-progress-busy", 700, 420, settle_frames(60),
                   [](Ui& ui, SceneState& s) { draw_progress(ui, s, ProgressLook::Busy); }});
    out.push_back({"sheet-progress-cancelling", 700, 420, settle_frames(),
                   [](Ui& ui, SceneState& s) { draw_progress(ui, s, ProgressLook::Cancelling); }});
    out.push_back({"sheet-prompt", 640, 420, settle_frames(), draw_prompt});
    // The first 7 of the token's 13 characters, a correct beginning that is not yet complete.
    out.push_back({"sheet-confirm-partial", 640, 480, typed_frames("Warm Ta"), draw_confirm});
    // Agrees with the token for 7 characters and departs at the eighth, "l" where the token has
    // "p".
    out.push_back({"sheet-confirm-diverged", 640, 480, typed_frames("Warm Tale"), draw_confirm});
    out.push_back(
        {"sheet-confirm-complete", 640, 480, typed_frames("Warm Tape Bus"), draw_confirm});
    out.push_back({"sheet-notices-filtered", 700, 640, settle_frames(),
                   [](Ui& ui, SceneState& s) { draw_notices(ui, s, "mit"); }});
    out.push_back({"sheet-notices-empty", 700, 480, settle_frames(),
                   [](Ui& ui, SceneState& s) { draw_notices(ui, s, "no such library"); }});
    out.push_back({"sheet-shortcuts", 700, 720, settle_frames(),
                   [](Ui& ui, SceneState& s) { draw_shortcuts(ui, s, "", std::nullopt); }});
    out.push_back({"sheet-shortcuts-filtered", 700, 520, settle_frames(),
                   [](Ui& ui, SceneState& s) { draw_shortcuts(ui, s, "ctrl", 1); }});
    out.push_back({"sheet-shortcuts-empty", 700, 520, settle_frames(),
                   [](Ui& ui, SceneState& s) { draw_shortcuts(ui, s, "tempo", std::nullopt); }});
    out.push_back({"sheet-about-wide", 760, 640, settle_frames(),
                   [](Ui& ui, SceneState& s) { draw_about(ui, s, 600.0f); }});
    out.push_back({"sheet-about-stacked", 600, 640, settle_frames(),
                   [](Ui& ui, SceneState& s) { draw_about(ui, s, 424.0f); }});
    // Opens no modal sheet, so there is no sheet entrance to wait out: four scripted frames make
    // the picture frame 9, 0.15 s in.
    out.push_back({"callout-tones", 560, 420, settle_frames(4), draw_callouts});
    // No settling frames: the picture is taken 5/60 s into the entrance.
    out.push_back({"sheet-entrance", 700, 420, {}, [](Ui& ui, SceneState& s) {
                       draw_unsaved(ui, s, false, false);
                   }});
}

}  // namespace dizirev::tk::gallery
