// The About sheet: the Copy Info text, the shortened location, the footer's stacking and the
// sheet's decisions.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "kit/dialogs/about.hpp"
#include "kit/widgets/small_widgets.hpp"
#include "tests/kit/dialogs/sheet_fixture.hpp"

namespace dizirev::kit {
namespace {

TEST(AboutInfo, CopyInfoTextHasOneLinePerFactAndNoTrailingLineFeed) {
    test::SheetBench b;
    AboutRequest bare{.product_name = "Dizirev", .version = "0.1.1"};
    EXPECT_EQ(about_info_text(bare, b.h.ctx),
              "Dizirev v0.1.1\nBuild: Official Direct Release\nPlatform: Linux \xC2\xB7 x86_64");
    AboutRequest full = bare;
    full.facts = {{"Audio", "ALSA default, 48 kHz", false}, {"Build ID", "a1b2c3", true}};
    full.location = AboutLocation{"Settings", "/home/mira/.config/dizirev"};
    EXPECT_EQ(
        about_info_text(full, b.h.ctx),
        "Dizirev v0.1.1\nBuild: Official Direct Release\nPlatform: Linux \xC2\xB7 x86_64\n"
        "Audio: ALSA default, 48 kHz\nBuild ID: a1b2c3\nSettings: /home/mira/.config/dizirev");
    AboutRequest edition = bare;
    edition.build = "Plug-in";
    EXPECT_EQ(about_info_text(edition, b.h.ctx),
              "Dizirev v0.1.1\nBuild: Plug-in\nPlatform: Linux \xC2\xB7 x86_64");
}

TEST(AboutInfo, LocationsUnderAHomeStartWithATilde) {
    struct Case {
        std::string_view path, shown;
    };
    const Case cases[] = {{"/home/mira/Music/mix.wav", "~/Music/mix.wav"},
                          {"/Users/mira/Music", "~/Music"},
                          {"/home/mira", "/home/mira"},
                          {"/home//x", "/home//x"},
                          {"/srv/audio/mix.wav", "/srv/audio/mix.wav"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(shorten_location(c.path), c.shown);
    }
    EXPECT_NE(product_page("dizirev"), product_page("unknown"));
}

TEST(AboutFooter, StacksOnlyWhenButtonsDoNotFitBesideTheLegalLine) {
    // The rule at its edge: legal line + buttons + 16 points fit on one row.
    EXPECT_FALSE(about_footer_stacks(346.0f, 180.0f, 150.0f));
    EXPECT_TRUE(about_footer_stacks(345.5f, 180.0f, 150.0f));
    EXPECT_FALSE(about_footer_stacks(10.0f, 180.0f, 0.0f));  // no buttons: nothing to stack
}

struct AboutScene {
    AboutRequest request{.id = tk::Id::of("about"),
                         .width = 424.0f,
                         .product_name = "Dizirev",
                         .version = "0.1.1",
                         .tagline = "Mix-bus processing"};
    bool shown = true;
    std::vector<AboutDecision> decisions;
    void draw(tk::Ui& ui) {
        if (!shown)
            return;
        if (const AboutDecision d = about_sheet(request, ui); d != AboutDecision::None)
            decisions.push_back(d);
    }
};

TEST(AboutSheet, EachWayOutGivesItsDecisionOnce) {
    struct Case {
        std::string_view how;
        AboutDecision want;
    };
    const Case cases[] = {
        {"Shortcuts", AboutDecision::Shortcuts},  {"Notices", AboutDecision::Notices},
        {"Copy Info", AboutDecision::CopiedInfo}, {"Close", AboutDecision::Closed},
        {"escape", AboutDecision::Closed},        {"outside", AboutDecision::Closed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        test::SheetBench b;
        AboutScene s;
        b.scene = [&](tk::Ui& ui) { s.draw(ui); };
        b.settle();
        if (c.how == "escape")
            b.frame({tk::test::key(tk::Key::Escape)});
        else if (c.how == "outside")
            b.click_at({20, 20});
        else
            b.click(c.how);
        b.settle(2);
        EXPECT_EQ(s.decisions, std::vector<AboutDecision>{c.want});
    }
}

// The maker's line, its separators and the two links read as one line, whether the footer stacks
// (424 points) or not (640).
TEST(AboutSheet, LegalLineSharesOneCentreLine) {
    for (const float width : {424.0f, 640.0f}) {
        SCOPED_TRACE(width);
        test::SheetBench b;
        AboutScene s;
        s.request.width = width;
        b.scene = [&](tk::Ui& ui) { s.draw(ui); };
        b.settle();
        const tk::A11yNode* notice = b.find(tk::Role::Label, "\xC2\xA9 2026 Ostrun Software");
        const tk::A11yNode* website = b.find(tk::Role::Link, "Website");
        const tk::A11yNode* privacy = b.find(tk::Role::Link, "Privacy Policy");
        ASSERT_TRUE(notice && website && privacy);
        EXPECT_NEAR(notice->rect.center().y, privacy->rect.center().y, 0.5f);
        EXPECT_NEAR(website->rect.center().y, privacy->rect.center().y, 0.5f);
        for (const tk::A11yNode& n : b.h.ctx.a11y().nodes()) {
            if (n.label == "\xC2\xB7") {
                EXPECT_NEAR(n.rect.center().y, privacy->rect.center().y, 0.5f);
            }
        }
    }
}

// The version chip and the channel text beside it are centred under the name as one line: the
// chip's left edge and the channel's right edge lie as far from the name's centre, in a sheet of
// the usual width and in a wide one.
TEST(AboutSheet, TheVersionLineIsCentredAsOneLineUnderTheName) {
    for (const float width : {424.0f, 640.0f}) {
        SCOPED_TRACE(width);
        test::SheetBench b;
        AboutScene s;
        s.request.width = width;
        b.scene = [&](tk::Ui& ui) { s.draw(ui); };
        b.settle();
        const tk::A11yNode* name = b.find(tk::Role::Label, "Dizirev");
        const tk::A11yNode* channel =
            b.find(tk::Role::Label, "Official Direct Release \xC2\xB7 Linux \xC2\xB7 x86_64");
        ASSERT_TRUE(name && channel);
        // The chip ends 8 points before the channel text.
        const tk::FontId chip_font{.family = tk::FontFamily::Monospace, .size_pt = 11.0f};
        const float chip_w =
            status_chip_width(text_width(b.h.ctx, "v0.1.1", chip_font), false, false);
        const float left = channel->rect.min.x - 8.0f - chip_w;
        const float right = channel->rect.max.x;
        EXPECT_NEAR((left + right) * 0.5f, name->rect.center().x, 0.5f)
            << "line " << left << ".." << right << ", name " << name->rect.min.x << ".."
            << name->rect.max.x;
        EXPECT_LT(right - left, width);
    }
}

// The tooltip labels the pointer raises while it rests at `at`.
std::vector<std::string> tooltips_at(test::SheetBench& b, tk::Vec2 at) {
    b.frame({tk::test::move_to(at)});
    b.settle(35);  // past the tooltip delay
    std::vector<std::string> out;
    for (const tk::A11yNode& n : b.h.ctx.a11y().nodes())
        if (n.role == tk::Role::Label)
            out.push_back(n.label);
    return out;
}

bool holds(const std::vector<std::string>& labels, std::string_view label) {
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

TEST(AboutSheet, ACutFactValueShowsWholeOnHoverAndAWholeOneHasNoTooltip) {
    const std::string device =
        "ALSA hw:CARD=Studio,DEV=0 through the session's default route, 48 kHz";
    test::SheetBench b;
    AboutScene s;
    s.request.facts = {{"Output", "48.0 kHz", false}, {"Device", device, false}};
    b.scene = [&](tk::Ui& ui) { s.draw(ui); };
    b.settle();
    const tk::A11yNode* copy = b.find(tk::Role::Button, "Copy Info");
    ASSERT_NE(copy, nullptr);
    // The facts group starts 14 points under the block; each row is 28 high (a 1-point divider
    // between them) inside 4 points of margin.
    const float top = copy->rect.max.y + 14.0f + 4.0f;
    const float x = copy->rect.center().x;
    const std::vector<std::string> first = tooltips_at(b, {x, top + 14.0f});
    EXPECT_FALSE(holds(first, "48.0 kHz"));
    const std::vector<std::string> second = tooltips_at(b, {x, top + 28.0f + 1.0f + 14.0f});
    EXPECT_TRUE(holds(second, device));
}

// The box of the vertices a frame drew in `colour` between `top` and `bottom`; none when none.
std::optional<tk::Rect> drawn_in(const tk::FullOutput& out, tk::Color32 colour, float top,
                                 float bottom) {
    std::optional<tk::Rect> box;
    for (const renderer::ClippedPrimitive& p : out.frame.primitives)
        if (const auto* mesh = std::get_if<renderer::Mesh>(&p.content))
            for (const renderer::Vertex& v : mesh->vertices)
                if (v.color == renderer::PremulRgba8{colour.r, colour.g, colour.b, colour.a} &&
                    v.y >= top && v.y <= bottom) {
                    const tk::Rect at{{v.x, v.y}, {v.x, v.y}};
                    box = box ? box->union_with(at) : at;
                }
    return box;
}

// A fact row lights under the pointer: a rounded fill in the subtle colour at alpha 150 (dark
// palette), 4 points inside the row's sides and 1 inside its top and bottom; it fades out when
// the pointer leaves.
TEST(AboutSheet, AFactRowLightsUnderThePointer) {
    test::SheetBench b;
    AboutScene s;
    s.request.facts = {{"Output", "48.0 kHz", false}, {"Device", "ALSA default", false}};
    b.scene = [&](tk::Ui& ui) { s.draw(ui); };
    b.settle();
    const tk::A11yNode* copy = b.find(tk::Role::Button, "Copy Info");
    ASSERT_NE(copy, nullptr);
    const float top = copy->rect.max.y + 14.0f + 4.0f;  // the first row, 28 high
    const tk::StraightColor subtle = b.palette.subtle.to_straight();
    const tk::Color32 lit = tk::Color32::from_rgba_unmultiplied(subtle.r, subtle.g, subtle.b, 150);
    const tk::Vec2 on_row{copy->rect.center().x, top + 14.0f};
    EXPECT_FALSE(drawn_in(b.frame(), lit, top, top + 28.0f)) << "lit before the pointer came";

    b.frame({tk::test::move_to(on_row)});
    b.settle(30);
    const std::optional<tk::Rect> fill = drawn_in(b.frame(), lit, top, top + 28.0f);
    ASSERT_TRUE(fill.has_value()) << "the row under the pointer is not lit";
    // The fill's inner vertices lie half a point inside its edges (the outer half is the fringe).
    EXPECT_NEAR(fill->min.y, top + 1.0f, 1.0f);
    EXPECT_NEAR(fill->max.y, top + 27.0f, 1.0f);
    EXPECT_GT(fill->width(), 200.0f);
    EXPECT_FALSE(drawn_in(b.frame(), lit, top + 28.0f, top + 60.0f)) << "the next row is lit";

    b.frame({tk::test::move_to({20, 20})});
    b.settle(30);
    EXPECT_FALSE(drawn_in(b.frame(), lit, top, top + 28.0f)) << "still lit after the pointer left";
}

TEST(AboutSheet, TheLocationRowKeepsALongPathBesideOpenFolder) {
    const std::string path =
        "/home/mira/Music/Sessions/2026/Autumn EP/Final masters/"
        "Track 04 - Night drive (extended mix)/renders/stems/mix.cvproject";
    for (const float width : {424.0f, 640.0f}) {
        SCOPED_TRACE(width);
        test::SheetBench b;
        AboutScene s;
        s.request.width = width;
        s.request.facts = {{"Output", "48.0 kHz", false}};
        s.request.location = AboutLocation{"Project", path};
        b.scene = [&](tk::Ui& ui) { s.draw(ui); };
        b.settle();
        const tk::A11yNode* copy = b.find(tk::Role::Button, "Copy Info");
        const tk::A11yNode* open = b.find(tk::Role::Button, "Open Folder");
        ASSERT_TRUE(copy && open);
        // The sheet is centred: the facts group spans its body, 12 points in from each side of
        // the sheet's content.
        const float centre = copy->rect.center().x;
        EXPECT_LE(open->rect.max.x, centre + width / 2.0f) << "Open Folder runs out of the frame";
        EXPECT_GE(open->rect.width(), 60.0f);
        // The row is 36 high within 6 points above and below, under the fact and its divider.
        const float row_top = copy->rect.max.y + 14.0f + 4.0f + 28.0f + 1.0f + 6.0f;
        EXPECT_NEAR(open->rect.center().y, row_top + 18.0f, 1.0f);
        // The path's hover text is the full path, raised left of the button.
        const std::vector<std::string> labels =
            tooltips_at(b, {open->rect.min.x - 40.0f, open->rect.center().y});
        EXPECT_TRUE(holds(labels, path));
        b.click("Open Folder");
        b.settle(2);
        EXPECT_EQ(s.decisions, std::vector<AboutDecision>{AboutDecision::OpenFolder});
    }
}

TEST(AboutSheet, TheLogoPainterFillsTheTile) {
    test::SheetBench b;
    AboutScene s;
    std::vector<tk::Rect> painted;
    s.request.logo = [&](const tk::Painter&, tk::Rect r) { painted.push_back(r); };
    b.scene = [&](tk::Ui& ui) { s.draw(ui); };
    b.settle();
    ASSERT_FALSE(painted.empty());
    EXPECT_GT(painted.back().width(), 30.0f);
    EXPECT_LE(painted.back().width(), 66.0f);
}

// In the sheet: a narrow one puts the buttons above the legal line, a wide one beside it on the
// right.
TEST(AboutFooter, ANarrowSheetStacksTheButtonsAboveTheLegalLine) {
    for (const float width : {250.0f, 900.0f}) {
        SCOPED_TRACE(width);
        test::SheetBench b;
        AboutScene s;
        s.request.width = width;
        b.scene = [&](tk::Ui& ui) { s.draw(ui); };
        b.settle();
        const tk::A11yNode* button = b.find(tk::Role::Button, "Shortcuts");
        const tk::A11yNode* link = b.find(tk::Role::Link, "Website");
        ASSERT_NE(button, nullptr);
        ASSERT_NE(link, nullptr);
        if (width < 400.0f) {
            EXPECT_LE(button->rect.max.y, link->rect.min.y);
        } else {
            EXPECT_LT(button->rect.min.y, link->rect.max.y);
            EXPECT_GT(button->rect.max.y, link->rect.min.y);
            EXPECT_GT(button->rect.min.x, link->rect.max.x);
        }
    }
}

}  // namespace
}  // namespace dizirev::kit
