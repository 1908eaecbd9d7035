#include "kit/tk/memory.hpp"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/safe_output.hpp"

namespace dizirev::tk {

namespace {

// Ids are written as 16 hex digits: a JSON number cannot carry 64 bits exactly.
std::string id_text(std::uint64_t id) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, id);
    return buf;
}

std::optional<std::uint64_t> parse_id(const std::string& text) {
    if (text.size() != 16)
        return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : text) {
        v <<= 4;
        if (c >= '0' && c <= '9')
            v |= static_cast<std::uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            v |= static_cast<std::uint64_t>(c - 'a' + 10);
        else
            return std::nullopt;
    }
    return v;
}

constexpr int kFormat = 1;

}  // namespace

std::string MemoryFileError::message() const {
    switch (kind) {
        case MemoryFileErrorKind::Unreadable:
            return "The saved interface state could not be read: " + detail;
        case MemoryFileErrorKind::Malformed:
            return "The saved interface state is damaged: " + detail;
    }
    return detail;
}

std::string Memory::persisted_json() const {
    // Sorted by id and type so that an unchanged memory writes the same bytes.
    std::map<PendingKey, nlohmann::json> out = pending_;
    for (const auto& [key, entry] : entries_) {
        if (entry.save)
            out[PendingKey{key.id.value(), std::string(entry.type_name)}] = entry.save(entry.value);
    }
    nlohmann::json entries = nlohmann::json::array();
    for (auto& [key, value] : out) {
        entries.push_back(
            {{"id", id_text(key.first)}, {"type", key.second}, {"value", std::move(value)}});
    }
    const nlohmann::json doc = {{"format", kFormat}, {"entries", std::move(entries)}};
    return doc.dump(2) + "\n";
}

std::expected<void, MemoryFileError> Memory::load_persisted_json(std::string_view text) {
    std::erase_if(entries_, [](const auto& kv) { return static_cast<bool>(kv.second.save); });
    pending_.clear();
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded())
        return std::unexpected(MemoryFileError{MemoryFileErrorKind::Malformed, "not JSON"});
    if (!doc.is_object() || !doc.contains("entries") || !doc["entries"].is_array())
        return std::unexpected(MemoryFileError{MemoryFileErrorKind::Malformed, "no entries"});
    for (const auto& e : doc["entries"]) {
        // An entry without a usable id or type can never be asked for; it is dropped.
        if (!e.is_object() || !e.contains("id") || !e["id"].is_string() || !e.contains("type") ||
            !e["type"].is_string() || !e.contains("value"))
            continue;
        const auto id = parse_id(e["id"].get<std::string>());
        if (!id)
            continue;
        pending_[PendingKey{*id, e["type"].get<std::string>()}] = e["value"];
    }
    return {};
}

std::expected<void, base::IoError> Memory::save_persisted(const std::filesystem::path& path) const {
    std::error_code ec;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    auto out = base::safe_write_output(path, /*replace=*/true);
    if (!out)
        return std::unexpected(out.error());
    if (auto w = out->write_all(persisted_json()); !w)
        return std::unexpected(w.error());
    return base::commit_safe_output(std::move(*out));
}

std::expected<void, MemoryFileError> Memory::load_persisted(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        std::erase_if(entries_, [](const auto& kv) { return static_cast<bool>(kv.second.save); });
        pending_.clear();
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof())
        return std::unexpected(MemoryFileError{MemoryFileErrorKind::Unreadable, path.string()});
    if (in.bad())
        return std::unexpected(MemoryFileError{MemoryFileErrorKind::Unreadable, path.string()});
    return load_persisted_json(text.str());
}

}  // namespace dizirev::tk
