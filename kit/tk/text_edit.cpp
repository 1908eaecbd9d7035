#include "kit/tk/text_edit.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "kit/tk/imgui_sink.hpp"

namespace dizirev::tk {

namespace {

// stb_textedit's key code for "delete the selection" as ImGui 1.86 numbers its keys
// (imgui_widgets.cpp, STB_TEXTEDIT_K_DELETE); the header does not export it.
constexpr int kStbKeyDelete = 0x200008;

// The ImGui id of an editor's InputText, remembered from its last frame: the id ImGui derives
// depends on the window the editor was laid out in.
struct EditorImGuiId {
    ImGuiID value = 0;
};

struct Preedit {
    std::string text;
    std::size_t cursor_bytes = 0;  // the input method's caret in `text`, on a character's start
};

std::size_t utf8_length(std::string_view s) {
    std::size_t n = 0;
    for (const char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u)
            ++n;
    return n;
}

// The byte offset of code point `index` (the end when the text is shorter).
std::size_t utf8_offset(std::string_view s, int index) {
    int seen = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0u) != 0x80u) {
            if (seen == index)
                return i;
            ++seen;
        }
    }
    return s.size();
}

// Loads `text` into an editor state as its whole buffer.
void load_state_text(ImGuiInputTextState& st, const std::string& text) {
    st.TextW.resize(static_cast<int>(text.size()) + 1);
    const char* end = nullptr;
    st.CurLenW = ImTextStrFromUtf8(st.TextW.Data, st.TextW.Size, text.c_str(), nullptr, &end);
    st.CurLenA = static_cast<int>(end - text.c_str());
    st.TextA.resize(static_cast<int>(text.size()) + 1);
    std::copy(text.c_str(), text.c_str() + text.size() + 1, st.TextA.Data);
    st.TextAIsValid = true;
    st.CursorClamp();
}

// The editor state's text as UTF-8.
std::string state_text(const ImGuiInputTextState& st) {
    std::string held;
    if (st.TextW.Size > 0) {
        held.resize(static_cast<std::size_t>(st.CurLenA));
        ImTextStrToUtf8(held.data(), static_cast<int>(held.size()) + 1, st.TextW.Data,
                        st.TextW.Data + st.CurLenW);
    }
    return held;
}

// An empty undo history; the cursor and the selection stay.
void forget_undo(ImGuiInputTextState& st) {
    st.Stb.undostate.undo_point = 0;
    st.Stb.undostate.undo_char_point = 0;
    st.Stb.undostate.redo_point = STB_TEXTEDIT_UNDOSTATECOUNT;
    st.Stb.undostate.redo_char_point = STB_TEXTEDIT_UNDOCHARCOUNT;
}

// What stb_textedit_initialize_state does for a single-line editor.
void fresh_undo_state(ImGuiInputTextState& st) {
    st.Stb = {};
    st.Stb.undostate.undo_point = 0;
    st.Stb.undostate.undo_char_point = 0;
    st.Stb.undostate.redo_point = STB_TEXTEDIT_UNDOSTATECOUNT;
    st.Stb.undostate.redo_char_point = STB_TEXTEDIT_UNDOCHARCOUNT;
    st.Stb.initialized = 1;
    st.Stb.single_line = 1;
    st.ScrollX = 0.0f;
}

// Types the characters ImGui queued for this frame into the active editor `st`, in order, as
// ImGui's editor would (one undo step each, replacing a selection), and empties the queue. ImGui
// itself drops typed characters of the Private Use Area, where the stand-ins of the characters
// beyond U+FFFF lie (WideChars); every other character it drops is dropped here too: controls,
// DEL, and everything while Ctrl is held without Alt.
void type_queued_characters(ImGuiInputTextState& st, ImGuiInputTextFlags flags) {
    ImGuiIO& io = ImGui::GetIO();
    if (io.InputQueueCharacters.Size == 0 || (io.KeyCtrl && !io.KeyAlt))
        return;
    // The state holds the editor's flags only while ImGui runs the editor; inserting reads them
    // (the caller's string grows, as ImGui's string editor lets it).
    st.Flags = flags | ImGuiInputTextFlags_CallbackResize;
    for (const ImWchar c : io.InputQueueCharacters)
        if (c >= 0x20 && c != 0x7F)
            st.OnKeyPressed(static_cast<int>(c));
    io.InputQueueCharacters.resize(0);
}

// Marks the frame's typed text as taken: the active editor typed it (or dropped it, as ImGui
// drops what is typed with Ctrl held), so it is not handed on to another widget.
void take_typed_text(FrameInput& input) {
    const auto& events = input.events();
    for (std::size_t i = 0; i < events.size(); ++i)
        if (std::holds_alternative<event::Text>(events[i]))
            input.consume(i);
}

void update_preedit(Ui& ui, Id id, bool focused) {
    const Id key = id.with("ime-preedit");
    if (!focused) {
        ui.memory().remove<Preedit>(key);
        return;
    }
    Preedit& p = ui.memory().get_or_default<Preedit>(key);
    for (const Event& e : ui.input().events()) {
        if (const auto* pre = std::get_if<event::ImePreedit>(&e)) {
            p.text = pre->text;
            // A caret past the end or inside a character stands before that character.
            std::size_t at = std::min<std::size_t>(
                static_cast<std::size_t>(std::max(0, pre->cursor_bytes)), p.text.size());
            while (at > 0 && at < p.text.size() &&
                   (static_cast<unsigned char>(p.text[at]) & 0xC0u) == 0x80u)
                --at;
            p.cursor_bytes = at;
        } else if (std::holds_alternative<event::Text>(e) ||
                   std::holds_alternative<event::ImeDisabled>(e)) {
            p.text.clear();  // committed, or the input method went away
            p.cursor_bytes = 0;
        }
    }
}

// Where the line's text starts across and where the editor's caret stands in `visible` (the text
// as shown, masked or not): ImGui's scroll and cursor while the editor is active, else the start
// and the end of the text.
struct CaretPlace {
    float text_x = 0.0f;
    std::size_t caret_byte = 0;
};

CaretPlace caret_place(ImGuiID imgui_id, Rect rect, float pad_x, std::string_view visible) {
    const ImGuiInputTextState* st = ImGui::GetInputTextState(imgui_id);
    if (st != nullptr && ImGui::GetActiveID() == imgui_id)
        return {rect.min.x + pad_x - st->ScrollX, utf8_offset(visible, st->Stb.cursor)};
    return {rect.min.x + pad_x, visible.size()};
}

// Where the caret stands across when nothing is being composed.
float caret_x(Ui& ui, ImGuiID imgui_id, Rect rect, float pad_x, const std::string& text,
              const TextEditOptions& o) {
    const std::string visible = o.masked ? masked_value(text) : text;
    const CaretPlace at = caret_place(imgui_id, rect, pad_x, visible);
    const float x = at.text_x + ui.fonts().text_width(
                                    std::string_view(visible).substr(0, at.caret_byte), o.font);
    return std::clamp(x, rect.min.x, rect.max.x);
}

// The composition in progress, inserted at the editor's caret: the text before the caret, the
// pre-edit (on its fill, underlined) with the input method's caret inside it, then the rest of the
// text moved along behind it. ImGui's own text and caret are hidden meanwhile (text_edit_at), so
// nothing is painted twice or over the text after the caret. The line moves left as far as the
// composition's caret needs to stay inside the field. Returns the caret's x.
float paint_composition(Ui& ui, ImGuiID imgui_id, const Preedit& pre, Rect rect, float pad_x,
                        const std::string& text, const TextEditOptions& o) {
    const std::string visible = o.masked ? masked_value(text) : text;
    const CaretPlace at = caret_place(imgui_id, rect, pad_x, visible);
    const std::string_view before = std::string_view(visible).substr(0, at.caret_byte);
    const std::string_view after = std::string_view(visible).substr(at.caret_byte);
    const std::string shown = o.masked ? masked_value(pre.text) : pre.text;
    const std::size_t shown_caret =
        o.masked ? masked_value(std::string_view(pre.text).substr(0, pre.cursor_bytes)).size()
                 : pre.cursor_bytes;
    FontRegistry& fonts = ui.fonts();
    const float w_before = fonts.text_width(before, o.font);
    const float w_shown = fonts.text_width(shown, o.font);
    const float w_to_caret =
        fonts.text_width(std::string_view(shown).substr(0, shown_caret), o.font);
    float x0 = at.text_x;
    const float inner_left = rect.min.x + pad_x;
    const float inner_right = std::max(inner_left, rect.max.x - pad_x);
    const float caret = x0 + w_before + w_to_caret;
    if (caret > inner_right)
        x0 -= caret - inner_right;
    else if (caret < inner_left)
        x0 += inner_left - caret;
    const float h = fonts.row_height(o.font);
    const float y = rect.center().y - h * 0.5f;
    const Painter p = ui.painter().with_clip(rect);
    const Color32 color = o.text_color.value_or(ui.visuals().text);
    const float xp = x0 + w_before;
    if (!before.empty())
        p.text({x0, y}, std::string(before), o.font, color);
    if (o.preedit_fill)
        p.rect_filled(Rect{{xp, y}, {xp + w_shown, y + h}}, {}, *o.preedit_fill);
    p.text({xp, y}, shown, o.font, color);
    p.line_segment({xp, y + h + 0.5f}, {xp + w_shown, y + h + 0.5f}, {1.0f, color});
    if (!after.empty())
        p.text({xp + w_shown, y}, std::string(after), o.font, color);
    // The caret on whole pixels, one point wide, as tall as the row.
    const float cx = std::floor(xp + w_to_caret);
    p.rect_filled(Rect{{cx, y}, {cx + 1.0f, y + h}}, {}, color);
    return std::clamp(cx, rect.min.x, rect.max.x);
}

}  // namespace

std::string masked_value(std::string_view text) {
    std::string out;
    const std::size_t n = utf8_length(text);
    out.reserve(n * 3);
    for (std::size_t i = 0; i < n; ++i)
        out += "\u2022";
    return out;
}

std::string ime_preedit(Ui& ui, Id id) {
    const Preedit* p = ui.memory().get<Preedit>(id.with("ime-preedit"));
    return p != nullptr ? p->text : std::string();
}

Response text_edit_at(Ui& ui, Id id, Rect rect, std::string& text, const TextEditOptions& o) {
    const bool report_masked = o.masked || o.secret;
    Focus& focus = ui.focus();
    const bool enabled = ui.enabled();
    if (enabled)
        focus.register_focusable(id, o.keys);
    else
        focus.surrender_focus(id);
    const std::string before = text;
    const Visuals& vis = ui.visuals();

    Response r;
    r.id = id;
    r.rect = rect;
    r.enabled = enabled;
    const float size_pt = o.font.size_pt;
    const Vec2 pad{o.margin.x, std::max(o.margin.y, (rect.height() - size_pt) * 0.5f)};
    ImGui::SetCursorScreenPos(to_imgui(Vec2{rect.min.x, rect.center().y - size_pt * 0.5f - pad.y}));
    ImGui::PushID(static_cast<int>(id.imgui_id()));
    const ImGuiID imgui_id = ImGui::GetID("##text");
    ui.memory().insert(id, EditorImGuiId{imgui_id});
    ImGui::PushFont(ui.fonts().font_for(o.font));
    ImGui::SetWindowFontScale(size_pt / ImGui::GetFont()->FontSize);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, to_imgui(pad));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, o.frame ? 1.0f : 0.0f);
    // While a composition is in progress the line is painted here with the pre-edit inserted
    // (paint_composition); ImGui's own text, hint and caret are hidden so they do not show through.
    update_preedit(ui, id, enabled && focus.has_focus(id));
    const bool composing = !ime_preedit(ui, id).empty();
    const ImU32 hidden = IM_COL32(0, 0, 0, 0);
    ImGui::PushStyleColor(ImGuiCol_Text,
                          composing ? hidden : to_imgui(o.text_color.value_or(vis.text)));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled,
                          composing ? hidden : to_imgui(o.hint_color.value_or(vis.weak_text)));
    ImGui::PushStyleColor(ImGuiCol_FrameBg,
                          o.frame ? to_imgui(vis.field_fill) : IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, to_imgui(vis.stroke));
    ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, to_imgui(vis.accent.gamma_multiply(0.5f)));
    ImGui::SetNextItemWidth(rect.width());
    if (!enabled)
        ImGui::BeginDisabled();
    // Kit focus (Tab, a click elsewhere in the field) moves ImGui's keyboard focus into the
    // editor, which ImGui completes a frame or two later; text typed meanwhile is put in here so
    // no keystroke is lost, and taken out of ImGui's queue so that the activating frame does not
    // type it a second time. An editor coming back (ImGui dropped it on Enter) keeps its caret, so
    // the text goes in there; an editor starting afresh takes it at the end, and its activation
    // must not then select everything, or the next keystroke would replace what was typed.
    const Id typed_ahead_key = id.with("typed-ahead");
    if (enabled && focus.has_focus(id) && ImGui::GetActiveID() != imgui_id) {
        ImGui::SetKeyboardFocusHere();
        ImGuiInputTextState* kept = ImGui::GetInputTextState(imgui_id);
        const auto& events = ui.input().events();
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (const auto* t = std::get_if<event::Text>(&events[i]);
                t && !ui.input().is_consumed(i)) {
                if (kept != nullptr) {
                    kept->CursorClamp();
                    const int lo = std::min(kept->Stb.select_start, kept->Stb.select_end);
                    const int hi = std::max(kept->Stb.select_start, kept->Stb.select_end);
                    const int from = kept->HasSelection() ? lo : kept->Stb.cursor;
                    const std::size_t a = utf8_offset(text, from);
                    const std::size_t b = kept->HasSelection() ? utf8_offset(text, hi) : a;
                    text.replace(a, b - a, t->text);
                    // The kept state follows, or the next character would be placed by its old
                    // text (a caret clamped to it lands before what was just typed).
                    load_state_text(*kept, ui.ctx().wide_chars().to_editor(text));
                    forget_undo(*kept);
                    kept->Stb.cursor = from + static_cast<int>(utf8_length(t->text));
                    kept->Stb.select_start = kept->Stb.select_end = kept->Stb.cursor;
                } else {
                    text += t->text;
                    ui.memory().insert(typed_ahead_key, true);
                }
                ui.input().consume(i);
                ImGui::GetIO().InputQueueCharacters.resize(0);
            }
        }
    }
    // ImGui edits the text with stand-ins for the characters beyond U+FFFF, which it cannot hold.
    WideChars& wide = ui.ctx().wide_chars();
    std::string shown = wide.to_editor(text);
    // The editor draws the stand-ins: their glyphs are baked like a label's.
    ui.fonts().note_text(text, ImGui::GetFont());
    // An active ImGui editor edits its own copy and writes it back over the caller's string every
    // frame. The text belongs to the caller: a change made there since the last frame (a reset, a
    // value filled in) replaces the copy, whose undo history no longer fits it.
    if (ImGuiInputTextState* st = ImGui::GetInputTextState(imgui_id);
        st != nullptr && ImGui::GetActiveID() == imgui_id && state_text(*st) != shown) {
        load_state_text(*st, shown);
        forget_undo(*st);
    }
    // The keyboard went elsewhere since the last frame: ImGui lets go of the editor before it
    // reads this frame's keys, which belong to the widget that has the focus now.
    if (ImGui::GetActiveID() == imgui_id && !focus.has_focus(id))
        ImGui::ClearActiveID();
    const ImGuiInputTextFlags flags = o.masked ? ImGuiInputTextFlags_Password : 0;
    if (ImGuiInputTextState* st = ImGui::GetInputTextState(imgui_id);
        st != nullptr && ImGui::GetActiveID() == imgui_id && enabled) {
        type_queued_characters(*st, flags);
        take_typed_text(ui.input());
    }
    const std::string hint(o.hint);
    // The draw list's clip is whatever the scope's sink last painted with (a narrower painter's,
    // perhaps); the editor clips within this scope's own.
    // ImGui's pop takes the draw list's clip back, which the sink left at the clip of whatever
    // was painted last (a label's narrow painter, perhaps); the window's own clip is put back, or
    // every item laid out after the editor would be judged clipped and never drawn.
    ImGuiWindow* const window = ImGui::GetCurrentWindow();
    const ImRect window_clip = window->ClipRect;
    ImGui::PushClipRect(to_imgui(ui.clip().min), to_imgui(ui.clip().max), false);
    const std::string shown_before = shown;
    ImGui::InputTextWithHint("##text", hint.c_str(), &shown, flags);
    ImGui::PopClipRect();
    window->ClipRect = window_clip;
    if (shown != shown_before)
        text = wide.from_editor(shown);
    // An editor a click made active in this pass typed the frame's characters as it started.
    if (enabled && ImGui::GetActiveID() == imgui_id)
        take_typed_text(ui.input());
    // A click activates the editor and takes the focus; an activation that follows our own
    // SetKeyboardFocusHere is the focus arriving, not a new request.
    if (enabled && ImGui::IsItemActivated() && ImGui::GetIO().MouseClicked[0])
        focus.request_focus(id, false);
    if (ImGui::IsItemActivated() && ui.memory().get<bool>(typed_ahead_key) != nullptr) {
        if (ImGuiInputTextState* st = ImGui::GetInputTextState(imgui_id)) {
            st->Stb.cursor = st->Stb.select_start = st->Stb.select_end = st->CurLenW;
        }
    }
    if (ImGui::GetActiveID() == imgui_id || !focus.has_focus(id))
        ui.memory().remove<bool>(typed_ahead_key);
    if (ImGui::IsItemActive() && !focus.has_focus(id))
        ImGui::ClearActiveID();  // focus went elsewhere (Tab, Escape, a request)
    r.hovered = ImGui::IsItemHovered();
    if (!enabled)
        ImGui::EndDisabled();
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(2);
    ImGui::SetWindowFontScale(1.0f);
    ImGui::PopFont();
    ImGui::PopID();

    r.has_focus = focus.has_focus(id);
    const Focus::Edges edges = focus.edges_of(id);
    r.gained_focus = edges.gained;
    r.lost_focus = edges.lost;
    if (r.gained_focus)
        ui.a11y().event(a11y_event::FocusGained{id});
    if (text != before) {
        r.mark_changed();
        ui.a11y().event(a11y_event::ValueChanged{id, report_masked ? masked_value(before) : before,
                                                 report_masked ? masked_value(text) : text});
    }
    update_preedit(ui, id, r.has_focus);
    if (r.has_focus) {
        // The input method's candidate window opens beside the caret, not at the field's start.
        const Preedit* pre = ui.memory().get<Preedit>(id.with("ime-preedit"));
        const float x = pre != nullptr && !pre->text.empty()
                            ? paint_composition(ui, imgui_id, *pre, rect, pad.x, text, o)
                            : caret_x(ui, imgui_id, rect, pad.x, text, o);
        ui.ctx().platform().commands.push_back(
            viewport_command::ImeRect{Rect{{x, rect.min.y}, {x + 1.0f, rect.max.y}}});
        ui.ctx().platform().ime_allowed = true;
    }
    A11yNode n;
    n.id = id;
    n.role = Role::TextInput;
    n.label = std::string(o.label.empty() ? o.hint : o.label);
    n.rect = rect;
    n.enabled = enabled;
    n.focused = r.has_focus;
    n.value = report_masked ? masked_value(text) : text;
    n.description = std::string(o.description);
    ui.a11y().node(std::move(n));
    return r;
}

void clear_text_edit(Ui& ui, Id id, std::string& text) {
    const EditorImGuiId* known = ui.memory().get<EditorImGuiId>(id);
    const std::string shown = ui.ctx().wide_chars().to_editor(text);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiInputTextState& st = g.InputTextState;
    if (known != nullptr && !text.empty()) {
        const bool ours = st.ID == known->value;
        // The one editor state ImGui keeps may be taken over unless another editor is using it.
        const bool free = g.ActiveId == 0 || g.ActiveId != st.ID || st.ID == 0;
        if (ours || free) {
            if (!ours) {
                st.ID = known->value;
                fresh_undo_state(st);
            }
            // The state holds what ImGui saw last; the caller's text is what is cleared.
            if (!ours || state_text(st) != shown)
                load_state_text(st, shown);
            st.SelectAll();
            st.OnKeyPressed(kStbKeyDelete);  // one undo record holding the old text
            st.Stb.cursor = st.Stb.select_start = st.Stb.select_end = 0;
            st.TextA.resize(1);
            st.TextA[0] = 0;
            st.ScrollX = 0.0f;
        }
    }
    text.clear();
}

}  // namespace dizirev::tk
