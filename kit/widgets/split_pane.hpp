// A split pane: the available area divided into a sized pane at one side (left, right, top or
// bottom), whose extent the user sets by dragging the divider, and a second pane that takes the
// rest. A double click on the divider restores the default size. The size lives in the toolkit's
// temporary memory (pane id + "size") from frame to frame, for the life of the context, and is
// not persisted; a drag in progress is kept under the divider id + "resize".
//
// States: idle → pressed on the divider (drag record stored) → dragging (the size follows the
// pointer and is written each frame it changes) → released (the release position applied once,
// the record removed) → idle. A double click at any time resets to the default. The divider takes
// keyboard focus (Tab); the arrows along its axis then move it by `kSplitKeyStep`, and a held
// arrow keeps moving it.
//
// Immediate-mode: call `show_split_pane` every frame on the frame thread.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>

#include "kit/theme/palette.hpp"
#include "kit/tk/response.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

// Where the sized pane lies. Left and Right split the area side by side (a vertical divider),
// Top and Bottom one above the other.
enum class SplitSide : std::uint8_t { Left = 0, Right = 1, Top = 2, Bottom = 3 };

struct SplitPane {
    std::uint64_t id_source = 0;  // the pane id is the parent's id salted with it
    float default_size = 0.0f;    // points
    float min_size = 0.0f;        // of the sized pane; finite
    float other_min_size = 0.0f;  // of the other pane; finite
    SplitSide side = SplitSide::Left;
    // Set: the size is written to memory only in frames in which it changed; else every frame.
    bool write_only_on_change = false;
};

// A drag in progress: the pointer's coordinate along the split axis and the size when it began.
struct SplitDrag {
    float origin = 0.0f;
    float size = 0.0f;
};

// The sizes the sized pane may take: when the room cannot hold both minimums they share it in
// proportion and min = max.
struct SplitRange {
    float min = 0.0f;
    float max = 0.0f;
};

// Thickness of the divider across the split axis.
inline constexpr float kSplitHandle = 8.0f;
// How far one arrow key (a press, or a repeat of a held one) moves the focused divider.
inline constexpr float kSplitKeyStep = 10.0f;

// [Internal] The layout of one frame, shared by `show_split_pane`'s two halves.
struct SplitLayout {
    tk::Id pane_id;
    float stored = 0.0f;  // the slot as read
    float slot = 0.0f;    // the slot as the drag left it
    float size = 0.0f;    // the size shown
    tk::Rect sized;
    tk::Rect divider;
    tk::Rect other;
    tk::Response divider_response;
};

// The range for an extent (the area's width or height) and the two minimums.
[[nodiscard]] SplitRange split_range(float extent, float min_size, float other_min_size);

// Reads the pointer and the divider's response: returns the size to use this frame and writes
// `slot` when the user changed it (a drag, a release, or a double click that restores the
// default into the slot while the returned size is clamped into the range).
float split_pane_drag(const SplitPane& spec, tk::Ui& ui, const tk::Response& divider, float& slot,
                      SplitRange range, float current);

// The divider's line and grip, and the resize cursor while it is hovered or dragged.
void paint_split_divider(const SplitPane& spec, tk::Ui& ui, const tk::Response& divider,
                         tk::Rect rect, const ThemePalette& palette);

// [Internal] Steps before and after the two panes' contents.
SplitLayout begin_split_pane(const SplitPane& spec, tk::Ui& ui);
void end_split_pane(const SplitPane& spec, tk::Ui& ui, const SplitLayout& layout);

// What a pane's contents returned (std::monostate for contents that return nothing).
template <class F>
using SplitContentResult = std::conditional_t<std::is_void_v<std::invoke_result_t<F&, tk::Ui&>>,
                                              std::monostate, std::invoke_result_t<F&, tk::Ui&>>;

// Shows the two panes: `primary` fills the sized pane, `secondary` the other one, each in a child
// interface clipped to its rectangle (ids: pane id + "primary" / "secondary"); the divider is
// painted over both. Returns both contents' results.
template <class Primary, class Secondary>
std::pair<SplitContentResult<Primary>, SplitContentResult<Secondary>> show_split_pane(
    const SplitPane& spec, tk::Ui& ui, Primary&& primary, Secondary&& secondary) {
    const SplitLayout layout = begin_split_pane(spec, ui);
    const auto run = [&](auto& contents, tk::Rect rect, std::string_view salt) {
        tk::Ui pane = ui.child(rect, tk::Layout{}, layout.pane_id.with(salt));
        pane.set_clip(rect);
        if constexpr (std::is_void_v<std::invoke_result_t<decltype(contents)&, tk::Ui&>>) {
            contents(pane);
            return std::monostate{};
        } else {
            return contents(pane);
        }
    };
    auto first = run(primary, layout.sized, "primary");
    auto second = run(secondary, layout.other, "secondary");
    end_split_pane(spec, ui, layout);
    return {std::move(first), std::move(second)};
}

}  // namespace dizirev::kit
