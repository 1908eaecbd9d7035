// Accessibility nodes and events of one frame: every widget leaves a node (role, label, value,
// states) so that tests find widgets by role and label rather than by coordinates, and the
// widget's output events (click, focus, value change) are listed in order. There is no platform
// bridge; the tree is rebuilt each pass and read by tests and diagnostics. Belongs to one context.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kit/tk/geometry.hpp"
#include "kit/tk/id.hpp"

namespace dizirev::tk {

enum class Role {
    Button,
    CheckBox,
    RadioButton,
    Switch,
    ComboBox,
    TextInput,
    Link,
    Label,
    Selectable,
    Slider,
    ProgressIndicator,
    Window,
    Dialog,
    Image,  // a picture that shows data (a meter history, a stereo field)
};

struct A11yNode {
    Id id;
    Role role = Role::Label;
    std::string label;
    std::string value;
    std::string description;
    Rect rect;
    std::optional<bool> checked;  // check boxes, switches, radio buttons
    bool selected = false;
    bool enabled = true;
    bool focused = false;
    bool invalid = false;
};

namespace a11y_event {
struct Clicked {
    Id id;
};
struct FocusGained {
    Id id;
};
// A second or third click in quick succession, for controls that act on them (the toolkit
// announces the click itself; controls that give double and triple clicks a meaning add these).
struct DoubleClicked {
    Id id;
};
struct TripleClicked {
    Id id;
};
struct ValueChanged {
    Id id;
    std::string old_value;
    std::string new_value;
};
}  // namespace a11y_event
using A11yEvent =
    std::variant<a11y_event::Clicked, a11y_event::FocusGained, a11y_event::ValueChanged,
                 a11y_event::DoubleClicked, a11y_event::TripleClicked>;

class A11yTree {
  public:
    A11yNode& node(A11yNode n) {
        nodes_.push_back(std::move(n));
        return nodes_.back();
    }
    void event(A11yEvent e) { events_.push_back(std::move(e)); }

    [[nodiscard]] const std::vector<A11yNode>& nodes() const { return nodes_; }
    [[nodiscard]] const std::vector<A11yEvent>& events() const { return events_; }
    [[nodiscard]] const A11yNode* find(Role role, std::string_view label) const {
        for (const auto& n : nodes_)
            if (n.role == role && n.label == label)
                return &n;
        return nullptr;
    }
    [[nodiscard]] const A11yNode* find(Id id) const {
        for (const auto& n : nodes_)
            if (n.id == id)
                return &n;
        return nullptr;
    }

    // The node last reported for `id` in this pass, to amend it (a field's label and status).
    [[nodiscard]] A11yNode* find_mut(Id id) {
        for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it)
            if (it->id == id)
                return &*it;
        return nullptr;
    }

    // For the context, at the start of each pass.
    void clear() {
        nodes_.clear();
        events_.clear();
    }

  private:
    std::vector<A11yNode> nodes_;
    std::vector<A11yEvent> events_;
};

}  // namespace dizirev::tk
