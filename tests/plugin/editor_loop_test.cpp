// The editor thread and its frame loop, driven through a host frame surface (no display needed):
// opening, pacing, commands from the host's thread, failures and closing.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <limits>
#include <mutex>
#include <thread>

#include "kit/tk/style.hpp"
#include "plugin/editor/frame_loop.hpp"
#include "plugin/editor/gallery_app.hpp"
#include "tests/support/eventually.hpp"

namespace dizirev::plugin::editor {
namespace {

using namespace std::chrono_literals;

// A host surface that records what the editor hands it. Its repaint request returns at once, as
// a host's may.
struct SurfaceRecord {
    std::mutex lock;
    std::condition_variable changed;
    bool stall = false;  // poll_input waits while set
    int presents = 0;
    std::uint32_t first_pixel = 0;
    std::atomic<int> repaint_requests{0};
};

class RecordingSurface final : public FrameSurface {
  public:
    explicit RecordingSurface(std::shared_ptr<SurfaceRecord> r) : r_(std::move(r)) {}
    Polled poll_input(tk::Context&) override {
        std::unique_lock guard(r_->lock);
        r_->changed.wait(guard, [&] { return !r_->stall; });
        return {};
    }
    void present(std::span<const std::uint32_t> pixels, std::uint32_t, std::uint32_t) override {
        std::lock_guard guard(r_->lock);
        if (r_->presents++ == 0)
            r_->first_pixel = pixels[0];
    }
    void set_cursor(tk::CursorIcon) override {}
    void request_repaint(std::chrono::nanoseconds) override { ++r_->repaint_requests; }

  private:
    std::shared_ptr<SurfaceRecord> r_;
};

using dizirev::test::eventually;

struct Opened {
    std::shared_ptr<GalleryProbe> probe = std::make_shared<GalleryProbe>();
    std::shared_ptr<SurfaceRecord> record = std::make_shared<SurfaceRecord>();
    std::expected<ChildEditor, std::string> editor;

    Opened(std::uint32_t w, std::uint32_t h, float scale, bool stall = false) {
        record->stall = stall;
        editor = open_surface_editor(std::make_unique<GalleryApp>(probe),
                                     std::make_unique<RecordingSurface>(record), w, h, scale);
    }
};

TEST(EditorThread, RefusesSizesAndScalesItCannotDrawWithoutStarting) {
    struct Case {
        std::uint32_t w, h;
        float scale;
    };
    const Case refused[] = {{0, 600, 1.0f},
                            {8193, 100, 1.0f},
                            {5000, 4000, 1.0f},
                            {900, 600, std::numeric_limits<float>::quiet_NaN()},
                            {900, 600, std::numeric_limits<float>::infinity()}};
    for (const Case& c : refused) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        Opened o(c.w, c.h, c.scale);
        EXPECT_FALSE(o.editor.has_value());
        EXPECT_EQ(o.probe->frames.load(), 0);
        EXPECT_EQ(o.probe.use_count(), 1) << "the application was not dropped";
    }
}

TEST(EditorThread, OpensAtTheLargestSizeAndHandsTheHostRgbaWords) {
    Opened o(8192, 2048, 1.0f);
    ASSERT_TRUE(o.editor.has_value()) << o.editor.error();
    ASSERT_TRUE(eventually([&] { return o.probe->frames.load() >= 1 && o.record->presents >= 1; }));
    o.editor->close();
    // Bytes red, green, blue, alpha: the scene's background as the palette gives it.
    const tk::Color32 fill = tk::Visuals::dark().window_fill;
    std::uint8_t bytes[4];
    std::memcpy(bytes, &o.record->first_pixel, 4);
    EXPECT_EQ(bytes[0], fill.r);
    EXPECT_EQ(bytes[1], fill.g);
    EXPECT_EQ(bytes[2], fill.b);
    EXPECT_EQ(o.probe->closes.load(), 1);
}

TEST(EditorThread, AnIdleEditorDrawsNothingAndSleepsThoughTheHostAnswersAtOnce) {
    Opened o(1080, 680, 1.0f);
    ASSERT_TRUE(o.editor.has_value());
    const EditorCounters& n = o.editor->counters();
    // The first frames settle the fonts; after that nothing changes.
    ASSERT_TRUE(eventually([&] { return n.passes.load() >= 20; }));
    const auto frames = n.frames.load();
    const auto passes = n.passes.load();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return n.passes.load() >= passes + 20; }));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto more_passes = n.passes.load() - passes;
    EXPECT_EQ(n.frames.load(), frames) << "an idle editor drew";
    // Each idle pass sleeps 25 ms on the editor's own; a loop that trusted the host's repaint
    // request to wait would run thousands of passes here. A slower machine only runs fewer.
    EXPECT_LE(static_cast<double>(more_passes) * 0.020,
              std::chrono::duration<double>(elapsed).count() + 0.1)
        << more_passes << " passes";
    EXPECT_GT(o.record->repaint_requests.load(), 0);
}

TEST(EditorThread, CommandsNeverWaitForTheEditorAndTheNewestWins) {
    Opened o(1080, 680, 1.0f, /*stall=*/true);
    ASSERT_TRUE(o.editor.has_value());
    // The editor thread is held inside its pass; the host's thread sends far more commands than
    // a bounded queue holds.
    ChildEditor& editor = *o.editor;
    auto sending = std::async(std::launch::async, [&] {
        for (std::uint32_t i = 1; i <= 100; ++i) {
            editor.resize(1000 + i, 600 + i);
            editor.set_scale(1.0f + static_cast<float>(i) / 100.0f);
            editor.set_focused(i % 2 == 0);
        }
        editor.resize(0, 0);      // never sent
        editor.resize(9000, 10);  // never sent
        editor.set_scale(std::numeric_limits<float>::infinity());
    });
    ASSERT_EQ(sending.wait_for(60s), std::future_status::ready) << "sending blocked the host";
    {
        std::lock_guard guard(o.record->lock);
        o.record->stall = false;
    }
    o.record->changed.notify_all();
    const EditorCounters& n = editor.counters();
    ASSERT_TRUE(eventually([&] { return n.width.load() == 1100 && n.height.load() == 700; }));
    EXPECT_FLOAT_EQ(n.scale.load(), 2.0f);
    // A scale beyond the range is held to it.
    editor.set_scale(9.0f);
    ASSERT_TRUE(eventually([&] { return n.scale.load() == 4.0f; }));
    editor.set_scale(0.1f);
    ASSERT_TRUE(eventually([&] { return n.scale.load() == 0.5f; }));
}

TEST(EditorThread, AFailureOnTheEditorThreadEndsTheEditorNotTheHost) {
    Opened o(1080, 680, 1.0f);
    ASSERT_TRUE(o.editor.has_value());
    ASSERT_TRUE(eventually([&] { return o.probe->frames.load() >= 1; }));
    o.probe->fail = true;
    ASSERT_TRUE(eventually([&] { return !o.editor->running(); }));
    EXPECT_NE(o.editor->failure().find("on purpose"), std::string::npos);
    o.editor->close();
    EXPECT_EQ(o.probe->closes.load(), 1);
    // The host goes on and opens a new editor.
    Opened again(1080, 680, 1.0f);
    ASSERT_TRUE(again.editor.has_value());
    ASSERT_TRUE(eventually([&] { return again.probe->frames.load() >= 1; }));
}

TEST(EditorThread, ClosingRightAfterOpeningEndsTheThreadOnce) {
    for (int i = 0; i < 3; ++i) {
        Opened o(900, 600, 1.0f);
        ASSERT_TRUE(o.editor.has_value());
        o.editor->close();
        o.editor->close();
        EXPECT_EQ(o.probe->closes.load(), 1);
        EXPECT_FALSE(o.editor->running());
    }
}

}  // namespace
}  // namespace dizirev::plugin::editor
