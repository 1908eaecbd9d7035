/*
 * Two memory entries work together here: `set_language` writes the persisted code and the active
 * value, while `init_language` derives the active value from that code without writing it back.
 */
#include "kit/i18n/language_memory.hpp"

namespace dizirev::kit {

Language active_language(tk::Context& ctx) {
    const Language* stored = ctx.memory().get<Language>(tk::Id::of(kActiveLanguageId));
    return stored != nullptr ? *stored : Language::None;
}

void set_language(tk::Context& ctx, Language language) {
    // No language has no code to remember; the choice made before stays.
    if (language != Language::None)
        ctx.memory().insert_persisted<std::string>(tk::Id::of(kLanguageSelectionId),
                                                   std::string(language_code(language)));
    // Runs for `None` too: after German and then `None`, nothing is active, but "de" stays stored
    // and the next `init_language` restores German.
    ctx.memory().insert<Language>(tk::Id::of(kActiveLanguageId), language);
}

std::optional<std::string> language_selection(tk::Context& ctx) {
    const std::string* stored = ctx.memory().get<std::string>(tk::Id::of(kLanguageSelectionId));
    return stored != nullptr ? std::optional(*stored) : std::nullopt;
}

void init_language(tk::Context& ctx, const LocaleSettings& settings) {
    const std::optional<std::string> selection = language_selection(ctx);
    // The view borrows from the local `selection`, which must therefore outlive this call.
    const Language language = choose_start_language(
        selection ? std::optional<std::string_view>(*selection) : std::nullopt, settings);
    ctx.memory().insert<Language>(tk::Id::of(kActiveLanguageId), language);
}

}  // namespace dizirev::kit
