#include "kit/tk/viewport.hpp"

#include <algorithm>

namespace dizirev::tk {

std::optional<base::DesktopCommand> open_url_command(std::string_view url) {
    const bool web = url.starts_with("https://") || url.starts_with("http://");
    // Control characters and spaces are never part of a link we produce.
    const bool clean = std::none_of(url.begin(), url.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
    });
    if (!web || !clean || url.size() <= 8)
        return std::nullopt;
    return base::DesktopCommand{"xdg-open", {std::string(url)}};
}

}  // namespace dizirev::tk
