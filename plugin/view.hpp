// The plug-in's editor view (IPlugView with content-scale support). The view itself draws
// nothing: attached to a host window (or a host frame surface) it opens the editor of
// plugin/editor/ on its own thread with the application of plugin/editor_app.hpp, answers the
// host's size negotiation and forwards size, scale and focus to it. Only one editor of an
// instance runs at a time; terminate closes it. The editor's host edits are sent from the host's
// interface thread: at the view's own methods and from a 16 ms timer on the host's run loop.
#pragma once

#include <cstdint>
#include <memory>

#include "plugin/editor/editor_app.hpp"
#include "plugin/editor_app.hpp"
#include "plugin/vst3/abi.hpp"

namespace dizirev::plugin {

inline constexpr std::uint32_t kDefaultEditorWidth = 1080;
inline constexpr std::uint32_t kDefaultEditorHeight = 680;
inline constexpr std::uint32_t kMinEditorWidth = 900;
inline constexpr std::uint32_t kMinEditorHeight = 600;

// A new view with one reference, owned by the caller; null unless `name` is "editor", and after
// terminate.
void* create_editor_view(const char* name, HostLink link) noexcept;

// The application a new editor shows; none while another editor of the instance runs.
std::unique_ptr<editor::EditorApp> make_editor_app(const HostLink& link);

// The size the host's frame may take for a view at `scale`: at least the minimum, and at most what
// the editor accepts (8192 per side, 16,777,216 pixels), so that the frame and the editor never
// disagree.
void constrain_view_size(vst3::ViewRect& rect, float scale);

}  // namespace dizirev::plugin
