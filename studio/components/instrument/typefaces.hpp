// Label typefaces and fitted text.
//
// Instrument labels, plate names and readouts are set in character faces: a condensed black
// italic ("barlow"), a display serif ("serif"), a script ("script") and a squared digital face
// ("digital"), with four Chinese faces ("brush", "stamp", "engraved", "block") that stand in when
// a label is translated. The faces come from Debian's font packages; each is registered as a
// toolkit font family of its own, with a Latin/Cyrillic face and the kit's CJK face merged in for
// the characters it lacks, so no label shows missing glyphs. `paint_fitted_text` paints a label
// so that it fits its box: shrunk, wrapped onto lines, or overflowing only at the smallest size.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "kit/tk/context.hpp"
#include "kit/tk/painter.hpp"

namespace dizirev::tk {
class Ui;
}

namespace dizirev::studio {

// The packaged faces that stand for each typeface key, in the order tried; the first present file
// is the family's face, a later one of the list only stands in when none before it is installed.
struct LabelFaceSource {
    std::string_view key;
    std::vector<std::string_view> files;  // file names under the system font directories
    std::string_view collection_family;   // for a collection: the face's family name
};
[[nodiscard]] const std::vector<LabelFaceSource>& label_face_sources();

// Where a key's face was found (empty: not installed).
struct LabelFaceFile {
    std::string path;
    int index = 0;
};
[[nodiscard]] LabelFaceFile find_label_face(std::string_view key);

// Registers the eight label families with the context's fonts; once per context, after the
// kit's own fonts. Keys whose face is not installed get no family (they fall back to "ui").
void register_typefaces(tk::Context& ctx);

// The font a label is set in: a key ("barlow" ... "block", "mono", "ui") and the toolkit font.
struct LabelFont {
    std::string key;
    float size = 0.0f;
    tk::FontId font;
};

// Which typeface and size show `text` for the requested typeface (the resolver's choice, before
// the fonts are consulted): a translated label moves to a Chinese face that covers it, or to "ui".
struct LabelChoice {
    std::string key;
    float size = 0.0f;
};
[[nodiscard]] LabelChoice choose_label_typeface(std::string_view typeface, std::string_view text,
                                                float size, bool compact);

[[nodiscard]] LabelFont resolve_label_font(tk::Context& ctx, std::string_view typeface,
                                           std::string_view text, float size, bool compact);

// What `paint_fitted_text` lays out: the font size used, the rows and whether it wrapped.
struct FittedText {
    tk::Galley galley;
    bool wrapped = false;
};
[[nodiscard]] FittedText fit_text(tk::Context& ctx, tk::Rect rect, std::string_view text,
                                  const LabelFont& font);
void paint_fitted_text(tk::Context& ctx, const tk::Painter& painter, tk::Rect rect,
                       std::string_view text, const LabelFont& font, tk::Color32 colour);

struct LabelStyle {
    std::string typeface;
    tk::Color32 text;
    tk::Color32 rule;
};
void paint_label_strip(tk::Ui& ui, const LabelStyle& style, tk::Rect rect, std::string_view text,
                       bool compact, bool rules);

// The monospace and interface fonts as label fonts.
[[nodiscard]] LabelFont mono_label_font(float size);

}  // namespace dizirev::studio
