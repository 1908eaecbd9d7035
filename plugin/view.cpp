/*
 * Implements the editor view that the host drives through two function tables with one reference
 * count. Attaching opens a child editor in the host's window or surface, and later size, focus and
 * scale calls are passed on to it until the view is removed. The running editor and its timer live
 * in a shared part that is also given to the instance's edit link, so either side can close them.
 * The view's mutex covers sizes, scale and frame, and the shared part's covers editor and timer.
 * Timer registration, resize requests and closing an editor are done with neither held.
 */
#include "plugin/view.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

#include "plugin/editor/child_window.hpp"
#include "plugin/editor/frame_loop.hpp"
#include "plugin/editor/host_surface.hpp"
#include "plugin/editor_app.hpp"
#include "plugin/guard.hpp"

namespace dizirev::plugin {

using namespace vst3;

namespace {

// Declared early because EditorView's default member values take the table addresses, while the
// tables hold functions that use EditorView.
struct EditorView;
const IPlugViewVtbl& view_table();
const IPlugViewContentScaleSupportVtbl& scale_table();

// What `terminate` may reach of a view: its running editor and its edit timer.
struct ViewShared final : ViewCloser {
    // Guards `editor` and `timer`. It is not recursive, so a function given to with_editor must
    // not call back into this struct.
    std::mutex lock;
    std::optional<editor::ChildEditor> editor;
    std::unique_ptr<EditTimerRegistration> timer;

    void drop_timer() {
        std::unique_ptr<EditTimerRegistration> old;
        {
            std::lock_guard guard(lock);
            old.swap(timer);
        }
        // Unregistered outside the lock: the host's run loop is called.
    }
    // May be called repeatedly and from either side: the swap hands the editor to one caller, and
    // later ones find none to close.
    void close_editor() override {
        drop_timer();
        std::optional<editor::ChildEditor> closing;
        {
            std::lock_guard guard(lock);
            closing.swap(editor);
        }
        if (closing)
            closing->close();
    }
    // The answer can be outdated once the lock is released, so code that stores an editor or timer
    // checks again under the lock.
    [[nodiscard]] bool running() {
        std::lock_guard guard(lock);
        return editor.has_value();
    }
    template <class Fn>
    void with_editor(Fn&& fn) {
        // Held throughout the call, so that the editor cannot be swapped out and closed while `fn`
        // uses it.
        std::lock_guard guard(lock);
        if (editor)
            fn(*editor);
    }
};

// The object behind both interfaces. The host's interface pointers are the addresses of view_vtbl
// and scale_vtbl. view_vtbl has to stay the first member because view_of casts its pointer
// straight back to the object.
struct EditorView {
    const IPlugViewVtbl* view_vtbl = &view_table();
    const IPlugViewContentScaleSupportVtbl* scale_vtbl = &scale_table();
    // The first reference belongs to the caller of create_editor_view; both interfaces count here.
    std::atomic<std::int64_t> refs{1};
    HostLink link;
    std::shared_ptr<ViewShared> shared = std::make_shared<ViewShared>();
    std::mutex lock;
    void* frame = nullptr;  // IPlugFrame, one reference held
    // Kept without the scale, so that a new scale changes the physical size and leaves these as
    // they are.
    std::uint32_t logical_width = kDefaultEditorWidth;
    std::uint32_t logical_height = kDefaultEditorHeight;
    float scale = 1.0f;
    bool surface_mode = false;

    // The scale sizes use: the stored one within 0.5..4 (1 when not finite).
    [[nodiscard]] float size_scale() const {
        return std::isfinite(scale) ? std::clamp(scale, 0.5f, 4.0f) : 1.0f;
    }
    [[nodiscard]] std::pair<std::int32_t, std::int32_t> physical() const {
        const auto side = [&](std::uint32_t v) {
            // 1080 at scale 1.25 gives 1350. Clamping while still in double keeps the conversion
            // to int32 in range.
            const double p = std::round(static_cast<double>(v) * size_scale());
            return static_cast<std::int32_t>(std::clamp(p, 1.0, 2147483647.0));
        };
        return {side(logical_width), side(logical_height)};
    }

    // The caller holds `lock`, except that a view being created has no frame yet. The new frame is
    // referenced before the old one is released, so setting the same frame again cannot drop its
    // last reference.
    void set_frame(void* f) {
        if (f != nullptr)
            table_of<FUnknownVtbl>(f).addRef(f);
        if (frame != nullptr)
            table_of<FUnknownVtbl>(frame).release(frame);
        frame = f;
    }
    void close_editor() {
        shared->close_editor();
        std::lock_guard guard(lock);
        surface_mode = false;
    }
    // The host's run loop ticks the edit timer while an editor runs and a frame is known. Called
    // without any of the view's locks held: the host is called.
    void register_timer() {
        void* f = nullptr;
        {
            // The extra reference keeps the frame alive after the lock is released, even if
            // setFrame replaces it meanwhile.
            std::lock_guard guard(lock);
            f = frame;
            if (f != nullptr)
                table_of<FUnknownVtbl>(f).addRef(f);
        }
        if (f == nullptr)
            return;
        std::unique_ptr<EditTimerRegistration> made;
        if (shared->running())
            made = register_edit_timer(f, link.edits);
        table_of<FUnknownVtbl>(f).release(f);
        // The editor may have closed during the host call, so the timer is stored only if an
        // editor is still there. The replaced or unwanted timer goes to `old`, which is destroyed
        // after the shared lock is released.
        std::unique_ptr<EditTimerRegistration> old;
        {
            std::lock_guard guard(shared->lock);
            if (shared->editor)
                old = std::exchange(shared->timer, std::move(made));
            else
                old = std::move(made);
        }
    }
    void flush() const {
        if (link.edits)
            link.edits->flush();
    }
};

EditorView& view_of(void* self) {
    return *static_cast<EditorView*>(self);
}
// The scale interface's pointer is the address of the second member. With 8-byte pointers the
// object begins 8 bytes before it.
EditorView& view_of_scale(void* self) {
    return *reinterpret_cast<EditorView*>(static_cast<std::uint8_t*>(self) -
                                          offsetof(EditorView, scale_vtbl));
}

// Runs when the last reference goes. The editor and its timer end first, because the timer was
// registered through the frame that is released next.
void destroy_view(EditorView* v) {
    v->close_editor();
    {
        std::lock_guard guard(v->lock);
        v->set_frame(nullptr);
    }
    v->flush();
    delete v;
}

tresult view_query(EditorView& v, const std::uint8_t* iid, void** obj) {
    if (obj == nullptr)
        return kInvalidArgument;
    *obj = nullptr;
    if (iid == nullptr)
        return kInvalidArgument;
    // Both IDs give the same address whichever interface was asked, so a caller comparing FUnknown
    // pointers recognises a single object.
    if (uid_equals(iid, kFUnknownIid) || uid_equals(iid, kIPlugViewIid))
        *obj = &v.view_vtbl;
    else if (uid_equals(iid, kIPlugViewContentScaleSupportIid))
        *obj = &v.scale_vtbl;
    else
        return kNoInterface;
    // Counted on success alone; the caller owes one release for it.
    add_ref_count(v.refs);
    return kResultOk;
}

std::uint32_t view_release(EditorView& v) {
    const std::int64_t left = release_count(v.refs);
    if (left == 0)
        destroy_view(&v);
    // The view may be destroyed by now, so only the local count is used. A negative count is
    // reported as 0.
    return static_cast<std::uint32_t>(std::max<std::int64_t>(left, 0));
}

// strcmp needs a real string, so both callers test `type` for null first.
bool platform_type_supported(const char* type) {
    return std::strcmp(type, editor::kX11EmbedType) == 0 ||
           std::strcmp(type, editor::kFrameSurfaceType) == 0;
}

// Opens the editor first and stores it in `shared` last, so each failure return leaves the view
// without an editor.
tresult attached(void* self, void* parent, const char* type) noexcept {
    return guarded([&]() -> tresult {
        EditorView& v = view_of(self);
        if (parent == nullptr || type == nullptr || !platform_type_supported(type))
            return kInvalidArgument;
        if (v.link.edits->terminated() || v.shared->running())
            return kResultFalse;
        // The editor slot of the instance: one editor at a time, whichever view shows it.
        std::unique_ptr<editor::EditorApp> app = make_editor_app(v.link);
        if (!app)
            return kResultFalse;
        std::uint32_t w = 0;
        std::uint32_t h = 0;
        float scale = 1.0f;
        {
            // Size and scale are read in one locked step so that they belong together. The lock is
            // dropped before the editor is opened.
            std::lock_guard guard(v.lock);
            const auto [pw, ph] = v.physical();
            w = static_cast<std::uint32_t>(pw);
            h = static_cast<std::uint32_t>(ph);
            scale = v.size_scale();
        }
        const bool surface = std::strcmp(type, editor::kFrameSurfaceType) == 0;
        std::expected<editor::ChildEditor, std::string> opened;
        if (surface) {
            // In surface mode `parent` points at a function table, which must pass this check
            // before an editor is built on it.
            const auto table = editor::valid_surface_table(parent);
            if (!table)
                return kInvalidArgument;
            opened = editor::open_surface_editor(
                std::move(app), std::make_unique<editor::HostSurface>(*table), w, h, scale);
        } else {
            // A window ID travels as the pointer's value itself, so it is converted and not
            // dereferenced.
            opened = editor::open_child_editor(
                std::move(app), reinterpret_cast<std::uintptr_t>(parent), w, h, scale);
        }
        if (!opened)
            return kResultFalse;
        bool stored = false;
        {
            std::lock_guard guard(v.shared->lock);
            // Opening ran without the shared lock, so termination or another attach may have come
            // first. The test and the store have to share one lock.
            if (!v.shared->editor && !v.link.edits->terminated()) {
                v.shared->editor.emplace(std::move(*opened));
                stored = true;
            }
        }
        if (!stored) {
            // This editor never reached `shared`, where close_editor could find it, so it is
            // closed here.
            opened->close();
            return kResultFalse;
        }
        {
            std::lock_guard guard(v.lock);
            v.surface_mode = surface;
        }
        // Comes after the store, since a timer is made only while an editor runs; an earlier
        // setFrame could not make one.
        v.register_timer();
        return kResultOk;
    });
}

// Size and scale survive removal but the frame does not, so a later attach has no timer until the
// host sets a frame again.
tresult removed(void* self) noexcept {
    return guarded([&]() -> tresult {
        EditorView& v = view_of(self);
        v.close_editor();
        v.flush();
        std::lock_guard guard(v.lock);
        v.set_frame(nullptr);
        return kResultOk;
    });
}

tresult get_size(void* self, ViewRect* rect) noexcept {
    if (rect == nullptr)
        return kInvalidArgument;
    return guarded([&]() -> tresult {
        EditorView& v = view_of(self);
        std::lock_guard guard(v.lock);
        const auto [w, h] = v.physical();
        *rect = {0, 0, w, h};
        return kResultOk;
    });
}

// The distance between two int32 edges may not fit in int32: from -2147483648 to 2147483647 it is
// 4294967295.
std::int64_t span_of(std::int32_t from, std::int32_t to) {
    return std::int64_t{to} - std::int64_t{from};
}

tresult on_size(void* self, ViewRect* rect) noexcept {
    if (rect == nullptr)
        return kInvalidArgument;
    return guarded([&]() -> tresult {
        EditorView& v = view_of(self);
        // An empty or inverted rectangle counts as one pixel per side.
        const std::int64_t w = std::max<std::int64_t>(span_of(rect->left, rect->right), 1);
        const std::int64_t h = std::max<std::int64_t>(span_of(rect->top, rect->bottom), 1);
        // The sides are tested first, so the product is formed only from small numbers and cannot
        // overflow. A refused size leaves view and editor unchanged.
        if (w > editor::kMaxSide || h > editor::kMaxSide ||
            static_cast<std::uint64_t>(w * h) > editor::kMaxPixels)
            return kInvalidArgument;
        {
            std::lock_guard guard(v.lock);
            const float scale = v.size_scale();
            // The inverse of physical(): 1350 pixels at scale 1.25 give 1080.
            const auto logical = [&](std::int64_t p) {
                return static_cast<std::uint32_t>(
                    std::max(1.0, std::round(static_cast<double>(p) / scale)));
            };
            v.logical_width = logical(w);
            v.logical_height = logical(h);
        }
        // The editor gets the host's exact pixels, not a size recomputed from the rounded logical
        // one.
        v.shared->with_editor([&](editor::ChildEditor& e) {
            e.resize(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
        });
        v.flush();
        return kResultOk;
    });
}

tresult on_focus(void* self, std::uint8_t state) noexcept {
    return guarded([&]() -> tresult {
        EditorView& v = view_of(self);
        v.shared->with_editor([&](editor::ChildEditor& e) { e.set_focused(state != 0); });
        v.flush();
        return kResultOk;
    });
}

tresult set_frame(void* self, void* frame) noexcept {
    return guarded([&]() -> tresult {
        EditorView& v = view_of(self);
        // The old timer was registered through the old frame, so it goes before that frame is
        // released.
        v.shared->drop_timer();
        {
            std::lock_guard guard(v.lock);
            v.set_frame(frame);
        }
        v.register_timer();
        v.flush();
        return kResultOk;
    });
}

tresult check_size_constraint(void* self, ViewRect* rect) noexcept {
    if (rect == nullptr)
        return kInvalidArgument;
    return guarded([&]() -> tresult {
        EditorView& v = view_of(self);
        float scale = 1.0f;
        {
            std::lock_guard guard(v.lock);
            scale = v.size_scale();
        }
        constrain_view_size(*rect, scale);
        return kResultOk;
    });
}

tresult set_content_scale_factor(void* self, float factor) noexcept {
    return guarded([&]() -> tresult {
        // NaN needs the explicit test, since both range comparisons are false for it.
        if (!std::isfinite(factor) || factor < 0.5f || factor > 4.0f)
            return kInvalidArgument;
        EditorView& v = view_of_scale(self);
        void* frame = nullptr;
        ViewRect wanted{};
        {
            // Lock order: the view's lock, then the shared one inside with_editor. Code that holds
            // the shared lock must not take the view's.
            std::lock_guard guard(v.lock);
            const float before = v.size_scale();
            v.scale = factor;
            v.shared->with_editor([&](editor::ChildEditor& e) { e.set_scale(factor); });
            // A practically equal factor asks for no resize. Going from 1 to 2 at the default size
            // asks for 2160 by 1360.
            if (std::fabs(factor - before) > 1.1920929e-7f && v.frame != nullptr) {
                frame = v.frame;
                table_of<FUnknownVtbl>(frame).addRef(frame);
                const auto [w, h] = v.physical();
                wanted = {0, 0, w, h};
            }
        }
        // Outside the lock: the host answers with onSize on this thread.
        if (frame != nullptr) {
            // The frame knows the view by its IPlugView pointer, whereas `self` here is the scale
            // interface.
            table_of<IPlugFrameVtbl>(frame).resizeView(frame, &v.view_vtbl, &wanted);
            table_of<FUnknownVtbl>(frame).release(frame);
        }
        v.flush();
        return kResultOk;
    });
}

const IPlugViewVtbl& view_table() {
    static constexpr IPlugViewVtbl table{
        .queryInterface = [](void* self, const std::uint8_t* iid,
                             void** obj) noexcept { return view_query(view_of(self), iid, obj); },
        .addRef = [](void* self) noexcept { return add_ref_count(view_of(self).refs); },
        .release = [](void* self) noexcept { return view_release(view_of(self)); },
        .isPlatformTypeSupported = [](void*, const char* type) noexcept -> tresult {
            if (type == nullptr)
                return kInvalidArgument;
            return platform_type_supported(type) ? kResultTrue : kResultFalse;
        },
        .attached = attached,
        .removed = removed,
        .onWheel = [](void*, float) noexcept -> tresult { return kResultFalse; },
        .onKeyDown = [](void*, char16_t, std::int16_t, std::int16_t) noexcept -> tresult {
            return kResultFalse;
        },
        .onKeyUp = [](void*, char16_t, std::int16_t, std::int16_t) noexcept -> tresult {
            return kResultFalse;
        },
        .getSize = get_size,
        .onSize = on_size,
        .onFocus = on_focus,
        .setFrame = set_frame,
        .canResize = [](void*) noexcept -> tresult { return kResultTrue; },
        .checkSizeConstraint = check_size_constraint,
    };
    return table;
}

const IPlugViewContentScaleSupportVtbl& scale_table() {
    static constexpr IPlugViewContentScaleSupportVtbl table{
        .queryInterface =
            [](void* self, const std::uint8_t* iid, void** obj) noexcept {
                return view_query(view_of_scale(self), iid, obj);
            },
        .addRef = [](void* self) noexcept { return add_ref_count(view_of_scale(self).refs); },
        .release = [](void* self) noexcept { return view_release(view_of_scale(self)); },
        .setContentScaleFactor = set_content_scale_factor,
    };
    return table;
}

}  // namespace

// Left and top stay put; right and bottom move. `scale` is expected from size_scale(): at 4 the
// minimum is 3600 by 2400, still below the side limit, as std::clamp requires.
void constrain_view_size(ViewRect& rect, float scale) {
    constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();
    const auto min_side = [&](std::uint32_t v) {
        return std::min<std::int64_t>(
            static_cast<std::int64_t>(static_cast<double>(v) * static_cast<double>(scale)),
            kIntMax);
    };
    const std::int64_t min_w = min_side(kMinEditorWidth);
    const std::int64_t min_h = min_side(kMinEditorHeight);
    std::int64_t w =
        std::clamp<std::int64_t>(span_of(rect.left, rect.right), min_w, editor::kMaxSide);
    std::int64_t h =
        std::clamp<std::int64_t>(span_of(rect.top, rect.bottom), min_h, editor::kMaxSide);
    const auto max_pixels = static_cast<std::int64_t>(editor::kMaxPixels);
    // At scale 1, 8192 by 4096 becomes 8192 by 2048. At scale 4 the minimum height of 2400 stops
    // that, and the width drops to 16777216 / 2400 = 6990.
    if (w * h > max_pixels) {
        // Lower first, down to the minimum height; only then narrower.
        h = std::max(min_h, max_pixels / w);
        w = std::min(w, max_pixels / h);
    }
    // The sum is 64-bit, so an edge near the int32 maximum is capped instead of wrapping.
    rect.right = static_cast<std::int32_t>(std::min<std::int64_t>(rect.left + w, kIntMax));
    rect.bottom = static_cast<std::int32_t>(std::min<std::int64_t>(rect.top + h, kIntMax));
}

std::unique_ptr<editor::EditorApp> make_editor_app(const HostLink& link) {
    return HostEditorApp::create(link);
}

void* create_editor_view(const char* name, HostLink link) noexcept {
    if (name == nullptr || std::strcmp(name, "editor") != 0 || !link.store || !link.edits ||
        link.edits->terminated())
        return nullptr;
    return guarded(
        [&]() -> void* {
            auto view = std::make_unique<EditorView>();
            view->link = std::move(link);
            // Hands over the shared part and not the view, whose lifetime stays with the host's
            // references.
            view->link.edits->add_view(view->shared);
            // Ownership passes from the unique_ptr to the initial reference; an exception before
            // this point still frees the view.
            return &view.release()->view_vtbl;
        },
        static_cast<void*>(nullptr));
}

}  // namespace dizirev::plugin
