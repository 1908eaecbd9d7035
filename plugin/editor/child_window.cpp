/*
 * Opens its own X connection, puts a child window with the parent's depth and visual inside the
 * host's window, and uploads 32-bit pixel frames into it. Creation settles what the upload relies
 * on: the channel positions and byte order of the visual, and the largest request the server
 * takes. Each frame is then cut into tiles by that limit and sent straight from the caller's
 * memory where the layouts agree, otherwise through a reused buffer. The creating thread becomes
 * the owner: resizing and presenting are refused on another thread, and also once the window is
 * marked destroyed. X failures come back as error values with a readable text.
 */
#include "plugin/editor/child_window.hpp"

#include <poll.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace dizirev::plugin::editor {

namespace {

// Structure events report size changes and destruction of the window itself. The assertion below
// pins the combined value, so a change to this list has to be made in both places.
constexpr std::uint32_t kChildEventMask =
    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_POINTER_MOTION |
    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_ENTER_WINDOW |
    XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_KEY_PRESS |
    XCB_EVENT_MASK_KEY_RELEASE;
static_assert(kChildEventMask == 0x22807F);

ChildWindowError x11_failure(std::string text) {
    return {ChildWindowError::Kind::X11Failure, std::move(text)};
}

// Gives the shift of a channel whose set bits are exactly eight in a row: 0x00FF0000 has 16
// trailing zeros and leaves 0xFF, so the answer is 16. A ten-bit channel such as 0x3FF00000 leaves
// 0x3FF and is refused.
std::optional<std::uint32_t> run_of_eight(std::uint32_t mask) {
    // For zero, countr_zero returns 32, and shifting a 32-bit value by 32 is undefined.
    if (mask == 0)
        return std::nullopt;
    const auto shift = static_cast<std::uint32_t>(std::countr_zero(mask));
    if ((mask >> shift) != 0xFFu)
        return std::nullopt;
    return shift;
}

// Waits for the acknowledgement of a checked request.
WindowResult<> acknowledged(xcb_connection_t* c, xcb_void_cookie_t cookie, const char* what) {
    // Blocks for a round trip to the server. xcb also returns null here when the connection itself
    // has failed, so an empty error alone does not prove success; callers follow up with
    // xcb_flush, which reports a broken connection.
    if (std::unique_ptr<xcb_generic_error_t, XcbFree> err{xcb_request_check(c, cookie)})
        return std::unexpected(x11_failure(std::string(what) + " failed (X error " +
                                           std::to_string(err->error_code) + ")"));
    return {};
}

// The 0 lets the server create an atom that does not exist yet, so the none atom comes back only
// when the request gets no reply.
xcb_atom_t intern(xcb_connection_t* c, std::string_view name) {
    const auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data());
    std::unique_ptr<xcb_intern_atom_reply_t, XcbFree> reply{
        xcb_intern_atom_reply(c, cookie, nullptr)};
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

std::string ChildWindowError::message() const {
    switch (kind) {
        case Kind::WrongThread:
            return "the editor window was used from another thread";
        case Kind::InvalidParent:
            return "the host gave no parent window";
        case Kind::InvalidSize:
            return "the editor window size is out of range";
        case Kind::InvalidScale:
            return "the editor's content scale is out of range";
        case Kind::BufferSizeMismatch:
            return "the frame does not match the window size (" + detail + ")";
        case Kind::Unsupported:
            return "the host window's visual is not supported";
        case Kind::WindowClosed:
            return "the editor window was closed";
        case Kind::OutOfMemory:
            return "out of memory";
        case Kind::X11Failure:
            return detail;
    }
    // Reached only if kind holds a value outside the enumerators. Without a default label above,
    // the compiler can warn when a new Kind has no text.
    return detail;
}

// Accepts visuals that present_frame can serve with four bytes per pixel and eight bits per
// channel. The common depth 24 masks 0xFF0000, 0xFF00 and 0xFF give shifts 16, 8 and 0; whatever
// does not fit yields nullopt, which create reports as Unsupported.
std::optional<PixelFormat> pixel_format_for_visual(std::uint8_t depth, const VisualFacts& v,
                                                   std::uint8_t byte_order) {
    if (depth != 24 && depth != 32)
        return std::nullopt;
    if (v.visual_class != XCB_VISUAL_CLASS_TRUE_COLOR)
        return std::nullopt;
    // A server may store depth 24 pixels in fewer than 32 bits; the upload writes four bytes for
    // each, so such a format would garble the rows.
    if (v.format_depth != depth || v.bits_per_pixel != 32)
        return std::nullopt;
    // With four-byte pixels, a row is already a multiple of 8, 16 and 32 bits. No accepted pad
    // therefore adds bytes at the row end, and rows can be sent back to back.
    if (v.scanline_pad != 8 && v.scanline_pad != 16 && v.scanline_pad != 32)
        return std::nullopt;
    if (byte_order > 1)
        return std::nullopt;
    const auto r = run_of_eight(v.red_mask);
    const auto g = run_of_eight(v.green_mask);
    const auto b = run_of_eight(v.blue_mask);
    if (!r || !g || !b)
        return std::nullopt;
    // Each mask may be a proper run of eight and still share bits with another, which would mix
    // two colours in one place.
    if ((v.red_mask & v.green_mask) != 0 || (v.red_mask & v.blue_mask) != 0 ||
        (v.green_mask & v.blue_mask) != 0)
        return std::nullopt;
    const std::uint32_t colour = v.red_mask | v.green_mask | v.blue_mask;
    // At depth 24 the top byte is not part of the pixel, so the three channels must fill exactly
    // the low 24 bits.
    if (depth == 24 && colour != 0xFFFFFFu)
        return std::nullopt;
    PixelFormat f{.red_shift = *r,
                  .green_shift = *g,
                  .blue_shift = *b,
                  .depth = depth,
                  .msb_first = byte_order};
    if (depth == 32) {
        // The eight bits left over serve as alpha if they are adjacent: colour 0x00FFFFFF leaves
        // 0xFF000000, shift 24. If they are scattered, the format is still accepted without alpha,
        // and the conversion leaves those bits zero.
        if (const auto a = run_of_eight(~colour)) {
            f.has_alpha = true;
            f.alpha_shift = *a;
        }
    }
    return f;
}

// At depth 24 the alpha byte of the word falls into unused bits, so it may stay; at depth 32 it
// must land on the alpha channel.
bool direct_layout(const PixelFormat& f) {
    return f.msb_first == 0 && f.blue_shift == 0 && f.green_shift == 8 && f.red_shift == 16 &&
           (f.depth == 24 || (f.has_alpha && f.alpha_shift == 24));
}

// Sizes a tile so that its pixels fit in one request, with 28 bytes of the request held back. For
// an 800 × 600 frame and a limit of 262140 bytes, 262112 remain; a row takes 3200, so tiles are
// 800 × 81 and the frame takes eight requests.
std::optional<ChunkGeometry> chunk_geometry(std::uint64_t max_request_bytes, std::uint32_t width,
                                            std::uint32_t height) {
    const std::uint64_t room = max_request_bytes > 28 ? max_request_bytes - 28 : 0;
    // Less than one four-byte pixel would fit.
    if (room <= 3)
        return std::nullopt;
    // Caps a tile at 1 MiB even if the server allows more, which also bounds the conversion
    // buffer.
    const std::uint64_t bytes = std::min<std::uint64_t>(room, 1'048'576);
    ChunkGeometry g;
    // The lower bound of 1 keeps the division for the height away from zero. A tile narrower than
    // the frame uses up nearly the whole budget with one row, so its height comes out as 1.
    g.width = static_cast<std::uint32_t>(
        std::max<std::uint64_t>(1, std::min<std::uint64_t>(bytes / 4, width)));
    g.height = static_cast<std::uint32_t>(std::max<std::uint64_t>(
        1, std::min<std::uint64_t>(bytes / (std::uint64_t{g.width} * 4), height)));
    return g;
}

// Each step that fails returns at once, and the half-built object cleans up after itself. Its
// owner_ is still unset then, so the destructor sends no requests and just closes the connection,
// upon which the server removes whatever had been made.
WindowResult<std::unique_ptr<ChildWindow>> ChildWindow::create(std::uint32_t parent,
                                                               std::uint32_t width,
                                                               std::uint32_t height) {
    using Kind = ChildWindowError::Kind;
    if (parent == 0)
        return std::unexpected(ChildWindowError{Kind::InvalidParent, {}});
    if (!size_within_limits(width, height))
        return std::unexpected(ChildWindowError{Kind::InvalidSize, {}});
    std::unique_ptr<ChildWindow> w(new ChildWindow());
    // xcb_connect returns an object even when it fails, and that object must be disconnected too;
    // storing it before the error test makes sure of that.
    w->conn_.reset(xcb_connect(nullptr, nullptr));
    xcb_connection_t* c = w->conn_.get();
    if (const int err = xcb_connection_has_error(c); err != 0)
        return std::unexpected(
            x11_failure("cannot connect to the X display (error " + std::to_string(err) + ")"));
    // Both requests go out before either reply is awaited, so they share one round trip.
    const auto geo_cookie = xcb_get_geometry(c, parent);
    const auto attr_cookie = xcb_get_window_attributes(c, parent);
    std::unique_ptr<xcb_get_geometry_reply_t, XcbFree> geo{
        xcb_get_geometry_reply(c, geo_cookie, nullptr)};
    std::unique_ptr<xcb_get_window_attributes_reply_t, XcbFree> attr{
        xcb_get_window_attributes_reply(c, attr_cookie, nullptr)};
    if (!geo || !attr)
        return std::unexpected(x11_failure("cannot read the host window"));
    // X does not allow an input-output child inside an input-only window.
    if (attr->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
        return std::unexpected(ChildWindowError{Kind::Unsupported, {}});
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = nullptr;
    // The root from the geometry reply tells which screen holds the parent; the visual must be
    // looked up among that screen's depths.
    for (auto it = xcb_setup_roots_iterator(setup); it.rem > 0; xcb_screen_next(&it))
        if (it.data->root == geo->root)
            screen = it.data;
    if (screen == nullptr)
        return std::unexpected(ChildWindowError{Kind::Unsupported, {}});
    const xcb_visualtype_t* visual = nullptr;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0 && visual == nullptr;
         xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v))
            if (v.data->visual_id == attr->visual)
                visual = v.data;
    // The visual gives the channel masks, but how many bits a pixel occupies in an image depends
    // on the pixmap format of its depth.
    const xcb_format_t* format = nullptr;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f))
        if (f.data->depth == geo->depth)
            format = f.data;
    if (visual == nullptr || format == nullptr)
        return std::unexpected(ChildWindowError{Kind::Unsupported, {}});
    const auto pf = pixel_format_for_visual(geo->depth,
                                            VisualFacts{.visual_class = visual->_class,
                                                        .red_mask = visual->red_mask,
                                                        .green_mask = visual->green_mask,
                                                        .blue_mask = visual->blue_mask,
                                                        .format_depth = format->depth,
                                                        .bits_per_pixel = format->bits_per_pixel,
                                                        .scanline_pad = format->scanline_pad},
                                            setup->image_byte_order);
    if (!pf)
        return std::unexpected(ChildWindowError{Kind::Unsupported, {}});
    // xcb reports the largest request in 4-byte units, BIG-REQUESTS included where offered.
    const std::uint64_t max_request = std::uint64_t{xcb_get_maximum_request_length(c)} * 4;
    // 32 bytes leave room for exactly one pixel after the 28 that chunk_geometry holds back, so a
    // window that passes here gets a usable tile size later.
    if (max_request < 32)
        return std::unexpected(ChildWindowError{Kind::Unsupported, {}});
    // These ids are merely reserved on the client side; they name nothing on the server until the
    // create requests below succeed.
    w->window_ = xcb_generate_id(c);
    w->gc_ = xcb_generate_id(c);
    const xcb_atom_t info = intern(c, "_XEMBED_INFO");
    w->xembed_ = intern(c, "_XEMBED");
    // The server reads these in ascending order of the mask bits, whatever order the flags are
    // written in: background pixel, border pixel, event mask, colormap.
    const std::uint32_t values[] = {0, 0, kChildEventMask, attr->colormap};
    if (auto r = acknowledged(
            c,
            xcb_create_window_checked(
                c, geo->depth, w->window_, parent, 0, 0, static_cast<std::uint16_t>(width),
                static_cast<std::uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, attr->visual,
                XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
                values),
            "CreateWindow");
        !r)
        return std::unexpected(r.error());
    const std::uint32_t gc_values[] = {0};
    if (auto r = acknowledged(
            c, xcb_create_gc_checked(c, w->gc_, w->window_, XCB_GC_GRAPHICS_EXPOSURES, gc_values),
            "CreateGC");
        !r)
        return std::unexpected(r.error());
    // XEmbed version 0 with the mapped flag. The property is set before the window is mapped, so
    // an embedder that looks when the window appears finds it.
    const std::uint32_t embed_info[] = {0, 1};
    if (auto r = acknowledged(c,
                              xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, w->window_,
                                                          info, info, 32, 2, embed_info),
                              "ChangeProperty");
        !r)
        return std::unexpected(r.error());
    if (auto r = acknowledged(c, xcb_map_window_checked(c, w->window_), "MapWindow"); !r)
        return std::unexpected(r.error());
    // Catches a connection that died during the checked requests, which those checks would have
    // passed as success.
    if (xcb_flush(c) <= 0)
        return std::unexpected(x11_failure("the X connection failed"));
    w->parent_ = parent;
    w->format_ = *pf;
    w->max_request_bytes_ = max_request;
    w->parent_width_ = geo->width;
    w->parent_height_ = geo->height;
    w->width_ = width;
    w->height_ = height;
    // From here on the destructor on this thread releases the window and graphics context itself.
    w->owner_ = std::this_thread::get_id();
    w->created_ = std::chrono::steady_clock::now();
    return w;
}

ChildWindow::~ChildWindow() {
    if (!conn_)
        return;
    // Only the owner thread may speak on the connection; elsewhere closing it lets the server
    // remove what it made.
    if (std::this_thread::get_id() == owner_ && xcb_connection_has_error(conn_.get()) == 0) {
        xcb_free_gc(conn_.get(), gc_);
        // When the window is already gone, for instance along with its parent, a second destroy
        // would just raise an X error.
        if (!destroyed_)
            xcb_destroy_window(conn_.get(), window_);
        xcb_flush(conn_.get());
    }
    // The connection is closed last, so the keyboard is torn down while it is still open.
    keyboard_.reset();
    queued_.reset();
    conn_.reset();
}

bool ChildWindow::connection_lost() {
    if (!conn_ || std::this_thread::get_id() != owner_)
        return false;
    // Polling also reads the socket, which is how xcb notices that the other end has closed. While
    // the window exists nothing is read here, since that would take events away from the input
    // pump.
    if (destroyed_) {
        queued_.reset();
        while (std::unique_ptr<xcb_generic_event_t, XcbFree> e{xcb_poll_for_event(conn_.get())}) {
        }
    }
    return xcb_connection_has_error(conn_.get()) != 0;
}

WindowResult<> ChildWindow::check_usable() const {
    // Tested first, so that destroyed_, a plain bool, is read on the owner thread alone.
    if (std::this_thread::get_id() != owner_)
        return std::unexpected(ChildWindowError{ChildWindowError::Kind::WrongThread, {}});
    if (destroyed_)
        return std::unexpected(ChildWindowError{ChildWindowError::Kind::WindowClosed, {}});
    return {};
}

WindowResult<> ChildWindow::resize(std::uint32_t width, std::uint32_t height) {
    if (auto ok = check_usable(); !ok)
        return ok;
    // size_within_limits lets zero through, but X refuses a window without width or height.
    if (width == 0 || height == 0 || !size_within_limits(width, height))
        return std::unexpected(ChildWindowError{ChildWindowError::Kind::InvalidSize, {}});
    xcb_connection_t* c = conn_.get();
    const std::uint32_t values[] = {width, height};
    const auto cookie = xcb_configure_window_checked(
        c, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    if (auto r = acknowledged(c, cookie, "ConfigureWindow"); !r)
        return r;
    if (xcb_flush(c) <= 0)
        return std::unexpected(x11_failure("the X connection failed"));
    // Events carry just the low 16 bits of a sequence number, so the request's number is kept in
    // the same form: 0x12345 becomes 0x2345. This and the new size are stored after the server has
    // accepted the request; a refused resize leaves the old size in force for present_frame.
    last_configure_sequence_ = static_cast<std::uint16_t>(cookie.sequence);
    configured_ = true;
    width_ = width;
    height_ = height;
    return {};
}

void ChildWindow::wait_for_events(std::chrono::nanoseconds timeout, int wake_fd) {
    if (!queued_) {
        // An event xcb read together with a reply waits in its queue, not on the socket.
        queued_.reset(xcb_poll_for_queued_event(conn_.get()));
    }
    // The event stays in queued_, because xcb will not hand it out a second time.
    if (queued_)
        return;
    // Rounds toward zero, so a wait below one millisecond becomes 0 and poll returns at once; long
    // waits are capped at what poll's int can hold.
    const auto ms = std::min<std::int64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count(),
        std::numeric_limits<int>::max());
    // The outcome of poll is ignored: data, timeout and an interrupting signal all just end the
    // wait. wake_fd is not read here, so the caller must drain it or the next wait will return
    // immediately.
    pollfd fds[2] = {{xcb_get_file_descriptor(conn_.get()), POLLIN, 0}, {wake_fd, POLLIN, 0}};
    ::poll(fds, wake_fd >= 0 ? 2 : 1, static_cast<int>(ms));
}

// Takes one of three paths per tile: the caller's memory as it is, a plain copy of row pieces, or
// a conversion pixel by pixel.
WindowResult<> ChildWindow::present_frame(std::span<const std::uint32_t> pixels) {
    using Kind = ChildWindowError::Kind;
    if (auto ok = check_usable(); !ok)
        return ok;
    if (!size_within_limits(width_, height_))
        return std::unexpected(ChildWindowError{Kind::InvalidSize, {}});
    const std::uint64_t expected = std::uint64_t{width_} * height_;
    // The tile loop computes addresses from width_ and height_ alone, so a shorter buffer would be
    // read past its end.
    if (pixels.size() != expected)
        return std::unexpected(ChildWindowError{
            Kind::BufferSizeMismatch,
            "expected " + std::to_string(expected) + ", got " + std::to_string(pixels.size())});
    const auto geometry = chunk_geometry(max_request_bytes_, width_, height_);
    if (!geometry)
        return std::unexpected(ChildWindowError{Kind::Unsupported, {}});
    const bool direct = direct_layout(format_);
    // Successive rows of a tile are adjacent in the caller's memory only if the tile spans the
    // full width; otherwise they must be gathered first.
    const bool whole_rows = geometry->width == width_;
    if (!(direct && whole_rows)) {
        // Reserves for the largest tile up front, 800 × 81 × 4 = 259200 bytes in the example at
        // chunk_geometry. Clearing keeps the capacity, so the inserts in the loop neither
        // reallocate nor throw.
        const std::size_t need = std::size_t{geometry->width} * 4 * geometry->height;
        if (conversion_.capacity() < need) {
            try {
                conversion_.reserve(need);
            } catch (const std::bad_alloc&) {
                return std::unexpected(ChildWindowError{Kind::OutOfMemory, {}});
            }
        }
    }
    xcb_connection_t* c = conn_.get();
    last_requests_ = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    while (y < height_) {
        const std::uint32_t cols = std::min(width_ - x, geometry->width);
        const std::uint32_t rows = std::min(height_ - y, geometry->height);
        const std::uint8_t* data = nullptr;
        std::size_t bytes = std::size_t{cols} * rows * 4;
        if (direct && whole_rows) {
            data = reinterpret_cast<const std::uint8_t*>(pixels.data() + std::size_t{y} * width_);
        } else {
            conversion_.clear();
            for (std::uint32_t r = 0; r < rows; ++r) {
                const std::uint32_t* row = pixels.data() + std::size_t{y + r} * width_ + x;
                if (direct) {
                    const auto* b = reinterpret_cast<const std::uint8_t*>(row);
                    conversion_.insert(conversion_.end(), b, b + std::size_t{cols} * 4);
                    continue;
                }
                for (std::uint32_t i = 0; i < cols; ++i) {
                    const std::uint32_t p = row[i];
                    // Moves each channel from its place in 0xAARRGGBB to the visual's. With red at
                    // 0, green at 8, blue at 16 and alpha at 24, 0xFF336699 becomes 0xFF996633;
                    // without alpha the top byte is 0.
                    std::uint32_t v =
                        (((p >> 16) & 0xFFu) << format_.red_shift) |
                        (((p >> 8) & 0xFFu) << format_.green_shift) |
                        ((p & 0xFFu) << format_.blue_shift) |
                        (format_.has_alpha ? ((p >> 24) & 0xFFu) << format_.alpha_shift : 0u);
                    // The bytes below are written lowest first, so a server that wants the highest
                    // first needs the word reversed: 0x00336699 becomes 0x99663300 and goes out as
                    // 00 33 66 99.
                    if (format_.msb_first != 0)
                        v = std::byteswap(v);
                    const std::uint8_t le[4] = {
                        static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                        static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
                    conversion_.insert(conversion_.end(), le, le + 4);
                }
            }
            data = conversion_.data();
        }
        // The narrowing casts hold because the size limit keeps both sides at 8192 or less. xcb is
        // done with the data when the call returns, so conversion_ can be refilled for the next
        // tile. The request is unchecked: a refusal by the server arrives later as an error among
        // the events, and the test below sees only a failed connection.
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<std::uint16_t>(cols),
                      static_cast<std::uint16_t>(rows), static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), 0, format_.depth,
                      static_cast<std::uint32_t>(bytes), data);
        ++last_requests_;
        if (xcb_connection_has_error(c) != 0)
            return std::unexpected(x11_failure("PutImage failed: the X connection failed"));
        // Tiles run left to right, then down. A width of 10 with tiles of 4 gives columns of 4, 4
        // and 2 before y advances; in the 800 × 600 example the last tile starts at y 567 and has
        // 33 rows.
        if (x + cols == width_) {
            x = 0;
            y += rows;
        } else {
            x += cols;
        }
    }
    // Requests may still sit in xcb's buffer, and without this the end of the frame could stay
    // unsent.
    if (xcb_flush(c) <= 0)
        return std::unexpected(x11_failure("the X connection failed"));
    return {};
}

}  // namespace dizirev::plugin::editor
