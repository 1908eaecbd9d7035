// The kit's About sheet: the product's tile, name and version line with a Copy Info button, a
// group of labelled facts with an optional location, and a footer with the maker's line, links to
// the product's page and the privacy page, and buttons that open the shortcuts and notices
// dialogs. The caller calls `about_sheet` every frame while it is open and reacts to the decision
// (carried across discarded passes under the request id salted with "decision").
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/dialogs/frames.hpp"
#include "kit/tk/ui.hpp"

namespace dizirev::kit {

struct AboutFact {
    std::string_view label{};
    std::string_view value{};
    bool monospace = false;
};

struct AboutLocation {
    std::string_view label{};
    std::string_view path{};
};

struct AboutRequest {
    tk::Id id{};
    float width = std::numeric_limits<float>::quiet_NaN();  // not finite: 520, else at least 240
    bool show_notices = true;
    bool show_shortcuts = true;
    std::string_view product_id{};  // selects the product's page for the Website link
    std::string_view product_name{};
    std::string_view version{};
    std::string_view tagline{};
    // The build channel shown after the version and copied as the Build line; none: "Official
    // Direct Release". A program that is also a plug-in names its edition here.
    std::optional<std::string_view> build{};
    std::optional<std::string_view> description{};
    std::vector<AboutFact> facts{};
    std::optional<AboutLocation> location{};
    std::function<void(tk::Ui&)> extra{};
    // Paints the product's mark in the information block's tile; none: the kit's icon 110.
    TilePainter logo{};
};

enum class AboutDecision : std::uint8_t {
    None = 0,
    Closed = 1,
    Notices = 2,
    Shortcuts = 3,
    OpenFolder = 4,
    CopiedInfo = 5
};

AboutDecision about_sheet(const AboutRequest& request, tk::Ui& ui);

// The text Copy Info puts on the clipboard: product and version, build, platform, then one line
// per fact and the location; no line feed at the end.
[[nodiscard]] std::string about_info_text(const AboutRequest& request, tk::Context& ctx);

// A path under /home/<user>/ or /Users/<user>/ shown from "~"; any other path unchanged.
[[nodiscard]] std::string shorten_location(std::string_view path);

// The product's page on the maker's site for `product_id`, else the maker's home page.
[[nodiscard]] std::string_view product_page(std::string_view product_id);

// Whether the footer stacks its buttons above the legal line in `available` points.
[[nodiscard]] bool about_footer_stacks(float available, float legal_width, float buttons_width);

}  // namespace dizirev::kit
