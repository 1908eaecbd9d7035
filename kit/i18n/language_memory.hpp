// The interface language in the toolkit memory: the active language of the running program
// ("oskel.language.active", temporary) and the user's choice ("oskel.language.selection", a
// language code persisted with the window state). `init_language` picks the start-up language
// once: the remembered choice, else the user's locale settings, else English.
//
// Called on the interface thread of the context's window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kit/i18n/language.hpp"
#include "kit/tk/context.hpp"

namespace dizirev::kit {

inline constexpr std::string_view kActiveLanguageId = "oskel.language.active";
inline constexpr std::string_view kLanguageSelectionId = "oskel.language.selection";

// The active language, `Language::None` when none was stored.
[[nodiscard]] Language active_language(tk::Context& ctx);
// Remembers `language` as the user's choice and makes it the active one.
void set_language(tk::Context& ctx, Language language);
[[nodiscard]] std::optional<std::string> language_selection(tk::Context& ctx);
// Sets the active language from the stored choice, else `settings`; the choice is not rewritten.
void init_language(tk::Context& ctx,
                   const LocaleSettings& settings = LocaleSettings::from_environment());

}  // namespace dizirev::kit
