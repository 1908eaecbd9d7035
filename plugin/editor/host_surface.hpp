// The host frame surface: a host that attaches the editor with the platform type
// "OstrunFrameSurface" passes a table of callbacks instead of a window. The editor then asks the
// host for input every frame, hands it every finished frame, tells it the cursor shape and when it
// wants to run again. The callbacks run on the editor thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "plugin/editor/frame_loop.hpp"

namespace dizirev::plugin::editor {

inline constexpr const char* kFrameSurfaceType = "OstrunFrameSurface";
inline constexpr const char* kX11EmbedType = "X11EmbedWindowID";
// Where the host's interface language waits in the toolkit's memory for the application.
inline constexpr const char* kHostLanguageKey = "ostrun-host-language";

extern "C" {
struct HostInputEvent {
    std::uint32_t kind = 0;
    std::uint32_t a = 0;
    std::uint32_t modifiers = 0;  // 1 shift, 2 control, 4 alt, 8 command
    std::uint32_t b = 0;
    float x = 0.0f;
    float y = 0.0f;
};

struct HostSurfaceCallbacks {
    std::uint32_t version;
    std::uint32_t size;
    void* user_data;
    void (*present)(void* user, const std::uint32_t* pixels, std::uint32_t width,
                    std::uint32_t height);
    std::uint32_t (*poll_events)(void* user, HostInputEvent* events, std::uint32_t capacity);
    std::uint8_t (*request_repaint)(void* user, std::uint32_t delay_ms);
    void (*set_cursor)(void* user, std::uint8_t cursor);
};
}
static_assert(sizeof(HostInputEvent) == 24);
static_assert(offsetof(HostInputEvent, x) == 16);
static_assert(sizeof(HostSurfaceCallbacks) == 48);
static_assert(offsetof(HostSurfaceCallbacks, present) == 16);
static_assert(offsetof(HostSurfaceCallbacks, poll_events) == 24);
static_assert(offsetof(HostSurfaceCallbacks, request_repaint) == 32);
static_assert(offsetof(HostSurfaceCallbacks, set_cursor) == 40);

// A copy of the table when it is valid (version 1, at least 48 bytes, every callback set).
[[nodiscard]] std::optional<HostSurfaceCallbacks> valid_surface_table(const void* table);

// The cursor code the host receives for a toolkit cursor.
[[nodiscard]] std::uint8_t cursor_code(tk::CursorIcon icon);
// The repaint delay in milliseconds the host receives: 1..100.
[[nodiscard]] std::uint32_t repaint_delay_ms(std::chrono::nanoseconds delay);

class HostSurface final : public FrameSurface {
  public:
    explicit HostSurface(const HostSurfaceCallbacks& callbacks) : cb_(callbacks) {}

    Polled poll_input(tk::Context& ctx) override;
    void present(std::span<const std::uint32_t> pixels, std::uint32_t width,
                 std::uint32_t height) override;
    void set_cursor(tk::CursorIcon icon) override;
    void request_repaint(std::chrono::nanoseconds delay) override;

    // Translates one record into toolkit events (for tests); updates the modifiers and language.
    void translate(const HostInputEvent& e, std::vector<tk::Event>& out);

  private:
    HostSurfaceCallbacks cb_;
    std::optional<std::uint8_t> last_cursor_;
    std::optional<std::uint32_t> pending_language_;
    tk::Modifiers modifiers_;
    std::array<HostInputEvent, 64> records_{};
};

}  // namespace dizirev::plugin::editor
