/*
 * Moves remembered choices between typed values and the toolkit's memory, and turns them into the
 * values a session starts with. An accessor makes one id from its key and looks up or inserts
 * under it, while the `Persist` specialisations at the end give the value types their JSON form.
 * The start-up rules take the optional that a load returns, so an entry that is absent falls to
 * defaults in one place. Temporary entries go through plain `insert` under an id derived from a
 * widget's id, lasting ones through `insert_persisted` under a fixed key. Nothing is held here:
 * the data lives in the context's memory or in the caller's lists.
 */
#include "app/state/memory.hpp"

#include <algorithm>
#include <limits>

namespace dizirev::app {

namespace memory_detail {

// Each application key is one id; the value type tells the entries apart.
tk::Id key_id(std::string_view key) {
    return tk::Id::of(key);
}

// Copies the entry out, so the caller keeps no pointer into the memory while later stores change
// it.
template <class T>
std::optional<T> load_entry(tk::Context& ctx, std::string_view key) {
    const T* found = ctx.memory().get<T>(key_id(key));
    return found != nullptr ? std::optional<T>(*found) : std::nullopt;
}

// A list of texts in its stored form, each text lossless.
nlohmann::json save_texts(const std::vector<std::string>& texts) {
    // An explicit array makes an empty list save as [] and not as null, which `load_texts` would
    // refuse.
    nlohmann::json out = nlohmann::json::array();
    for (const std::string& text : texts)
        out.push_back(tk::Persist<std::string>::save(text));
    return out;
}

// All or nothing: one item that does not load as a text makes the whole list absent, so a partial
// list is never taken for the stored one. An empty array is a valid, empty list.
std::optional<std::vector<std::string>> load_texts(const nlohmann::json& j) {
    if (!j.is_array())
        return std::nullopt;
    std::vector<std::string> out;
    out.reserve(j.size());
    for (const nlohmann::json& item : j) {
        std::optional<std::string> text = tk::Persist<std::string>::load(item);
        if (!text)
            return std::nullopt;
        out.push_back(std::move(*text));
    }
    return out;
}

// The sizes are compared first because this form of `std::equal` reads as many characters from `b`
// as `a` has.
bool ascii_iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   // Only A to Z are folded, independent of the locale; other bytes, such as those
                   // of UTF-8 letters, must match exactly.
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

}  // namespace memory_detail

// [SECTION] Accessors

std::optional<RecentProjects> load_recent_projects(tk::Context& ctx) {
    return memory_detail::load_entry<RecentProjects>(ctx, kRecentProjectsKey);
}
void store_recent_projects(tk::Context& ctx, const RecentProjects& list) {
    ctx.memory().insert_persisted(memory_detail::key_id(kRecentProjectsKey), list);
}

std::optional<PresetStars> load_preset_stars(tk::Context& ctx) {
    return memory_detail::load_entry<PresetStars>(ctx, kPresetStarsKey);
}
void store_preset_stars(tk::Context& ctx, const PresetStars& stars) {
    ctx.memory().insert_persisted(memory_detail::key_id(kPresetStarsKey), stars);
}

std::optional<VoiceStars> load_voice_stars(tk::Context& ctx) {
    return memory_detail::load_entry<VoiceStars>(ctx, kVoiceStarsKey);
}
void store_voice_stars(tk::Context& ctx, const VoiceStars& stars) {
    ctx.memory().insert_persisted(memory_detail::key_id(kVoiceStarsKey), stars);
}

std::optional<engine::Route> load_route(tk::Context& ctx) {
    // The entry is looked up as `StoredRoute`, the wrapper that `store_route` inserts, because the
    // value type is part of what identifies an entry.
    const std::optional<StoredRoute> stored =
        memory_detail::load_entry<StoredRoute>(ctx, kRouteKey);
    return stored ? std::optional(stored->route) : std::nullopt;
}
void store_route(tk::Context& ctx, const engine::Route& route) {
    ctx.memory().insert_persisted(memory_detail::key_id(kRouteKey), StoredRoute{route});
}

std::optional<bool> load_welcome(tk::Context& ctx) {
    return memory_detail::load_entry<bool>(ctx, kWelcomeKey);
}
void store_welcome(tk::Context& ctx) {
    ctx.memory().insert_persisted(memory_detail::key_id(kWelcomeKey), true);
}

// [SECTION] Start-up rules

std::vector<std::uint64_t> starred_factory_presets(const std::optional<PresetStars>& stored) {
    std::vector<std::uint64_t> out;
    if (!stored)
        return out;
    for (const std::uint64_t index : stored->indices) {
        if (index <= kLastFactoryPreset)
            out.push_back(index);
    }
    // `std::unique` removes only neighbouring repeats, so the sort has to come first. Stored {5,
    // 90, 2, 5} loses 90 above, sorts to {2, 5, 5} and ends as {2, 5}.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

engine::Route startup_route(const std::optional<engine::Route>& stored) {
    // The default route goes through `sanitized` as well, so both cases leave by the same path.
    return stored.value_or(engine::Route{}).sanitized();
}

bool welcome_shown(const std::optional<bool>& stored) {
    // An empty optional is unequal to one holding true, so absent and false both show the welcome.
    return stored != std::optional<bool>(true);
}

bool has_project_extension(std::string_view path) {
    // The extension of the file name: after its last ".", where the name is more than that dot
    // (".cvproject" alone is a hidden file without an extension).
    const std::size_t slash = path.rfind('/');
    // Only the last component is searched, so a dot in a folder name does not count:
    // "a.cvproject/song" has no extension.
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    // For a name ending in a dot, `dot + 1` equals the size and `substr` gives an empty text,
    // which does not match.
    return memory_detail::ascii_iequal(name.substr(dot + 1), "cvproject");
}

std::vector<std::string> startup_recent_projects(const std::optional<RecentProjects>& stored) {
    std::vector<std::string> out;
    if (!stored)
        return out;
    for (const std::string& path : stored->paths) {
        // The limit counts accepted paths, not stored ones: of ten stored paths with the first
        // three refused, the other seven are kept.
        if (out.size() == kRecentProjectLimit)
            break;
        if (!path.empty() && has_project_extension(path))
            out.push_back(path);
    }
    return out;
}

void push_recent_project(std::vector<std::string>& list, std::string_view path) {
    // Removing before inserting moves a reopened project to the front instead of listing it twice.
    // `path` must not view an entry of `list`, since the removal shifts or destroys entries before
    // the text is copied.
    std::erase_if(list, [&](const std::string& entry) { return entry == path; });
    list.insert(list.begin(), std::string(path));
    if (list.size() > kRecentProjectLimit)
        list.resize(kRecentProjectLimit);
}

// Order is kept for the rest, and a value starred again goes to the end: toggling 7 twice in {3,
// 7, 9} gives {3, 9}, then {3, 9, 7}.
void toggle_star(std::vector<std::uint64_t>& stars, std::uint64_t value) {
    if (const auto it = std::find(stars.begin(), stars.end(), value); it != stars.end())
        stars.erase(it);
    else
        stars.push_back(value);
}

void toggle_star(std::vector<std::string>& stars, std::string_view value) {
    if (const auto it = std::find(stars.begin(), stars.end(), value); it != stars.end())
        stars.erase(it);
    else
        stars.emplace_back(value);
}

std::string voice_star_text(const std::array<std::uint8_t, 16>& identifier) {
    // Long division of the 128-bit big-endian number by 10, one byte at a time, until it is 0.
    std::array<std::uint8_t, 16> n = identifier;
    // Digits come out lowest first. An identifier ending in bytes 1, 44 is 300: the passes leave
    // 30, 3 and 0 with remainders 0, 0 and 3, so "003" is reversed to "300".
    std::string digits;
    // Starting at false forces one pass, so an identifier of all zeros gives "0" and not an empty
    // text.
    bool zero = false;
    while (!zero) {
        unsigned remainder = 0;
        zero = true;
        for (std::uint8_t& byte : n) {
            // The remainder is at most 9, so `current` is at most 9 * 256 + 255 = 2559 and its
            // tenth, 255, still fits the byte.
            const unsigned current = remainder * 256u + byte;
            byte = static_cast<std::uint8_t>(current / 10u);
            remainder = current % 10u;
            zero = zero && byte == 0;
        }
        digits.push_back(static_cast<char>('0' + remainder));
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
}

// [SECTION] Temporary entries

namespace memory_detail {
// The value types of the temporary entries, distinct from any other entry's under the same id.
struct LibraryFilterHash {
    std::uint64_t value = 0;
};
struct ScrubGrip {
    float value = 0.0f;
};
struct ScrubRelative {
    bool value = false;
};
}  // namespace memory_detail

bool store_library_temp_value(tk::Context& ctx, tk::Id library, std::uint64_t filter_hash) {
    const tk::Id id = library.with(kLibraryFilterKey);
    // The old hash has to be compared before the insert below replaces it. Hashes 5, 5, 8 on
    // successive calls give true, false, true.
    auto* stored = ctx.memory().get<memory_detail::LibraryFilterHash>(id);
    const bool changed = stored == nullptr || stored->value != filter_hash;
    ctx.memory().insert(id, memory_detail::LibraryFilterHash{filter_hash});
    return changed;
}

void store_scrub_grip(tk::Context& ctx, tk::Id dial, float grip) {
    ctx.memory().insert(dial.with(kScrubGripKey), memory_detail::ScrubGrip{grip});
}
std::optional<float> scrub_grip(tk::Context& ctx, tk::Id dial) {
    const auto* stored = ctx.memory().get<memory_detail::ScrubGrip>(dial.with(kScrubGripKey));
    // Empty until a grip is stored, which keeps "no grip" apart from a grip of 0.
    return stored != nullptr ? std::optional(stored->value) : std::nullopt;
}
void store_scrub_relative(tk::Context& ctx, tk::Id dial, bool relative) {
    ctx.memory().insert(dial.with(kScrubRelativeKey), memory_detail::ScrubRelative{relative});
}
bool scrub_relative(tk::Context& ctx, tk::Id dial) {
    const auto* stored =
        ctx.memory().get<memory_detail::ScrubRelative>(dial.with(kScrubRelativeKey));
    // A dial with nothing stored counts as not relative.
    return stored != nullptr && stored->value;
}

const PresetCurve& cached_preset_curve(tk::Context& ctx, tk::Id row, std::uint32_t generation,
                                       const std::function<PresetCurve()>& compute) {
    const tk::Id id = row.with(kPresetCurveKey);
    // The generation is tested for equality, not order, so a lower number also causes a new
    // computation. On a match `compute` is not called.
    if (auto* stored = ctx.memory().get<CachedPresetCurve>(id);
        stored != nullptr && stored->generation == generation)
        return stored->values;
    // The new curve replaces the one of the old generation under the same id, so a row keeps a
    // single curve. The result refers to the kept entry and is not a copy.
    return ctx.memory().insert(id, CachedPresetCurve{generation, compute()}).values;
}

}  // namespace dizirev::app

// [SECTION] Stored forms

namespace dizirev::tk {

nlohmann::json Persist<app::RecentProjects>::save(const app::RecentProjects& v) {
    return app::memory_detail::save_texts(v.paths);
}
std::optional<app::RecentProjects> Persist<app::RecentProjects>::load(const nlohmann::json& j) {
    std::optional<std::vector<std::string>> texts = app::memory_detail::load_texts(j);
    return texts ? std::optional(app::RecentProjects{std::move(*texts)}) : std::nullopt;
}

nlohmann::json Persist<app::PresetStars>::save(const app::PresetStars& v) {
    return v.indices;
}
std::optional<app::PresetStars> Persist<app::PresetStars>::load(const nlohmann::json& j) {
    if (!j.is_array())
        return std::nullopt;
    app::PresetStars out;
    for (const nlohmann::json& item : j) {
        // One negative, fractional or non-numeric item refuses the whole list. The range is not
        // checked here; `starred_factory_presets` drops indices above the last preset.
        if (!item.is_number_unsigned())
            return std::nullopt;
        out.indices.push_back(item.get<std::uint64_t>());
    }
    return out;
}

nlohmann::json Persist<app::VoiceStars>::save(const app::VoiceStars& v) {
    return app::memory_detail::save_texts(v.ids);
}
std::optional<app::VoiceStars> Persist<app::VoiceStars>::load(const nlohmann::json& j) {
    std::optional<std::vector<std::string>> texts = app::memory_detail::load_texts(j);
    return texts ? std::optional(app::VoiceStars{std::move(*texts)}) : std::nullopt;
}

nlohmann::json Persist<app::StoredRoute>::save(const app::StoredRoute& v) {
    // A missing name is written as null, so it stays distinct from a device whose name is an empty
    // text.
    const auto device = [](const std::optional<std::string>& name) -> nlohmann::json {
        return name ? Persist<std::string>::save(*name) : nlohmann::json(nullptr);
    };
    // The inner lists are built with `array` explicitly: a braced list of pairs that each start
    // with a string would be turned into a JSON object.
    return {
        {"record", "Route"},
        {"fields", nlohmann::json::array({nlohmann::json::array({"input", device(v.route.input)}),
                                          nlohmann::json::array({"output", device(v.route.output)}),
                                          nlohmann::json::array({"frames", v.route.frames})})}};
}

std::optional<app::StoredRoute> Persist<app::StoredRoute>::load(const nlohmann::json& j) {
    // The tests run left to right, and `contains` must precede each `[]`, because indexing a
    // constant object with a missing key is undefined.
    if (!j.is_object() || !j.contains("record") || j["record"] != "Route" ||
        !j.contains("fields") || !j["fields"].is_array())
        return std::nullopt;
    // An empty device name can mean null was read or nothing was read yet, so repeats need flags
    // of their own. `frames` is its own flag.
    bool seen_input = false;
    bool seen_output = false;
    std::optional<std::uint32_t> frames;
    engine::Route route;
    // A device name: text, or null for the system default.
    const auto device = [](const nlohmann::json& value, std::optional<std::string>& out) -> bool {
        if (value.is_null()) {
            out.reset();
            return true;
        }
        std::optional<std::string> text = Persist<std::string>::load(value);
        if (!text)
            return false;
        out = std::move(*text);
        return true;
    };
    for (const nlohmann::json& field : j["fields"]) {
        if (!field.is_array() || field.size() != 2 || !field[0].is_string())
            return std::nullopt;
        // `get_ref` needs the string type that was checked just above; the reference stays good
        // while `j` is unchanged.
        const std::string& name = field[0].get_ref<const std::string&>();
        const nlohmann::json& value = field[1];
        if (name == "input") {
            if (seen_input || !device(value, route.input))
                return std::nullopt;
            seen_input = true;
        } else if (name == "output") {
            if (seen_output || !device(value, route.output))
                return std::nullopt;
            seen_output = true;
        } else if (name == "frames") {
            // A whole number: the reader keeps integers apart from numbers written with a
            // fraction or an exponent, and negative ones apart from unsigned ones.
            if (frames || !value.is_number_unsigned() ||
                value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
                return std::nullopt;
            // The bound was tested on 64 bits, so the cast loses nothing: 4294967296 has been
            // refused and does not wrap to 0.
            frames = static_cast<std::uint32_t>(value.get<std::uint64_t>());
        }
    }
    if (!frames)
        return std::nullopt;
    // The values are passed on as read; `startup_route` does the sanitising.
    route.frames = *frames;
    return app::StoredRoute{route};
}

}  // namespace dizirev::tk
