// One view of the application drawn alone on the display-free toolkit, over a state of its own
// with the starting defaults: the commands its frames queued, and short hands for the input the
// views' tests script (clicks, double clicks, drags with modifiers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "app/state/app_state.hpp"
#include "app/state/commands.hpp"
#include "tests/support/ui_harness.hpp"

namespace dizirev::app::view_test {

// A scene for a view: a subclass draws it, and calls settle() once it can.
class ViewScene {
  public:
    ViewScene(const ViewScene&) = delete;
    ViewScene& operator=(const ViewScene&) = delete;
    virtual ~ViewScene() = default;

    tk::test::Harness h;
    std::unique_ptr<AppState> state = AppState::with_defaults(false);
    std::vector<AppCommand> commands;

    // Frames until the fonts the view uses are baked; what they queued is dropped.
    void settle() {
        h.settle([this](tk::Ui& ui) { draw(ui, commands); });
        commands.clear();
    }
    // One frame; with `plays_edits`, the edits it queued are played on the audition at once, as
    // the program does before the next frame.
    void frame(std::vector<tk::Event> events) {
        std::vector<AppCommand> queued;
        h.frame(std::move(events), [&](tk::Ui& ui) { draw(ui, queued); });
        for (const AppCommand& c : queued) {
            if (const auto* e = std::get_if<cmd::EditAudition>(&c); e && plays_edits_)
                (void)state->audition.apply(e->request.request);
            commands.push_back(c);
        }
    }
    // A parameter set from elsewhere (not through the view), then the view settled on it.
    void set(std::size_t param, float v) {
        (void)state->audition.apply(
            engine::AuditionRequest::SetValue{static_cast<std::uint32_t>(param), v});
        settle();
    }
    [[nodiscard]] float value(std::size_t param) const {
        return state->current_view().params.values[param];
    }

    // Two primary clicks in a row at one place, each press and release in a frame of its own.
    void double_click(tk::Vec2 at) {
        frame({tk::test::move_to(at)});
        frame({tk::test::press(at)});
        frame({tk::test::release(at)});
        frame({tk::test::press(at)});
        frame({tk::test::release(at)});
    }
    // A primary drag from `from` by `by` in `steps` equal moves, with `modifiers` held throughout.
    void drag(tk::Vec2 from, tk::Vec2 by, tk::Modifiers modifiers = {}, int steps = 1) {
        frame({tk::test::move_to(from)});
        frame({tk::event::PointerButton{from, tk::PointerButton::Primary, true, modifiers}});
        tk::Vec2 at = from;
        for (int i = 0; i < steps; ++i) {
            at.x += by.x / static_cast<float>(steps);
            at.y += by.y / static_cast<float>(steps);
            frame({tk::test::move_to(at)});
        }
        frame({tk::event::PointerButton{at, tk::PointerButton::Primary, false, modifiers}});
    }

  protected:
    explicit ViewScene(bool plays_edits) : plays_edits_(plays_edits) {
        h.viewport.screen_rect = {{0, 0}, {900, 500}};
    }
    virtual void draw(tk::Ui& ui, std::vector<AppCommand>& out) = 0;

  private:
    bool plays_edits_;
};

}  // namespace dizirev::app::view_test
