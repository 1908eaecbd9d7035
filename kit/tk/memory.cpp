#include "kit/tk/memory.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/json_reader.hpp"
#include "base/safe_output.hpp"
#include "base/unicode.hpp"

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

constexpr char kHexDigits[] = "0123456789abcdef";

std::optional<std::string> from_hex(const std::string& hex) {
    if (hex.size() % 2 != 0)
        return std::nullopt;
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = nibble(hex[i]);
        const int lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(static_cast<char>((hi << 4) | lo));
    }
    return out;
}

MemoryFileError malformed(std::string detail) {
    return MemoryFileError{MemoryFileErrorKind::Malformed, std::move(detail)};
}

// A file descriptor closed when the reading ends.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

nlohmann::json Persist<std::string>::save(const std::string& v) {
    if (base::is_valid_utf8(v))
        return v;
    std::string hex;
    hex.reserve(2 * v.size());
    for (const char c : v) {
        const auto byte = static_cast<unsigned char>(c);
        hex.push_back(kHexDigits[byte >> 4]);
        hex.push_back(kHexDigits[byte & 0x0f]);
    }
    return nlohmann::json{{"bytes", std::move(hex)}};
}

std::optional<std::string> Persist<std::string>::load(const nlohmann::json& j) {
    if (j.is_string())
        return j.get<std::string>();
    if (j.is_object() && j.size() == 1 && j.contains("bytes") && j["bytes"].is_string())
        return from_hex(j["bytes"].get<std::string>());
    return std::nullopt;
}

std::string MemoryFileError::message() const {
    switch (kind) {
        case MemoryFileErrorKind::Unreadable:
            return "The saved interface state could not be read: " + detail;
        case MemoryFileErrorKind::Malformed:
            return "The saved interface state is damaged: " + detail;
    }
    return detail;
}

std::string Memory::persisted_json(std::size_t* left_out) const {
    // Sorted by id and type so that an unchanged memory writes the same bytes. Written without
    // indentation, one entry a line: the text stays about as long as the values it holds.
    std::map<PendingKey, std::string> out;
    const auto add = [&](std::uint64_t id, const std::string& type, const nlohmann::json& value) {
        try {
            const nlohmann::json entry = {{"id", id_text(id)}, {"type", type}, {"value", value}};
            out[PendingKey{id, type}] = entry.dump();
        } catch (const nlohmann::json::exception&) {
            // Text that is not UTF-8 inside a value: the entry is left out, the rest is saved.
            out.erase(PendingKey{id, type});
        }
    };
    for (const auto& [key, value] : pending_)
        add(key.first, key.second, value);
    for (const auto& [key, entry] : entries_) {
        if (entry.save)
            add(key.id.value(), std::string(entry.type_name), entry.save(entry.value));
    }
    std::string text = "{\"format\":" + std::to_string(kFormat) + ",\"entries\":[";
    std::size_t size = text.size() + 4;  // the closing "\n]}\n"
    for (const auto& [key, line] : out)
        size += line.size() + 2;
    std::size_t dropped = 0;
    if (size > kMaxMemoryFileBytes) {
        std::vector<std::pair<std::size_t, PendingKey>> unread;
        for (const auto& [key, value] : pending_) {
            if (const auto it = out.find(key); it != out.end())
                unread.emplace_back(it->second.size(), key);
        }
        std::sort(unread.begin(), unread.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        for (const auto& [length, key] : unread) {
            if (size <= kMaxMemoryFileBytes)
                break;
            out.erase(key);
            size -= length + 2;
            ++dropped;
        }
    }
    if (left_out != nullptr)
        *left_out = dropped;
    const char* separator = "\n";
    for (const auto& [key, line] : out) {
        text += separator;
        text += line;
        separator = ",\n";
    }
    text += "\n]}\n";
    return text;
}

std::expected<void, MemoryFileError> Memory::load_persisted_json(std::string_view text) {
    std::erase_if(entries_, [](const auto& kv) { return static_cast<bool>(kv.second.save); });
    pending_.clear();
    if (text.size() > kMaxMemoryFileBytes)
        return std::unexpected(malformed("larger than 1 MiB"));
    // The strict reader first: it refuses nesting beyond its limit before anything builds a tree
    // that deep (writing one back would recurse as deep as it is nested).
    const auto checked =
        base::JsonReader::read(text, [](base::JsonReader& r) { return r.skip_value(); });
    if (!checked)
        return std::unexpected(malformed(checked.error().message()));  // the fault and its line
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded())
        return std::unexpected(malformed("not JSON"));
    if (!doc.is_object() || !doc.contains("format") || !doc["format"].is_number_integer() ||
        doc["format"].get<std::int64_t>() != kFormat)
        return std::unexpected(malformed("not format " + std::to_string(kFormat)));
    if (!doc.contains("entries") || !doc["entries"].is_array())
        return std::unexpected(malformed("no entries"));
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

std::expected<void, base::IoError> Memory::save_persisted(
    const std::filesystem::path& path) const noexcept {
    try {
        std::string text = persisted_json();
        if (text.size() > kMaxMemoryFileBytes)
            return std::unexpected(
                base::IoError::other("the interface state is larger than 1 MiB"));
        const std::filesystem::path target = write_through_links(path);
        // A folder that cannot be made is the reason to give; the write that would follow only
        // finds it missing.
        std::error_code ec;
        if (target.has_parent_path() &&
            !std::filesystem::create_directories(target.parent_path(), ec) && ec)
            return std::unexpected(base::IoError{ec, {}});
        auto out = base::safe_write_output(target, /*replace=*/true);
        if (!out)
            return std::unexpected(out.error());
        if (auto w = out->write_all(text); !w)
            return std::unexpected(w.error());
        return base::commit_safe_output(std::move(*out));
    } catch (const std::bad_alloc&) {
        // Errors without a text of their own: building one could fail the same way.
        return std::unexpected(base::IoError::from_errc(std::errc::not_enough_memory));
    } catch (...) {
        return std::unexpected(base::IoError::from_errc(std::errc::io_error));
    }
}

std::expected<void, MemoryFileError> Memory::load_persisted(const std::filesystem::path& path) {
    std::erase_if(entries_, [](const auto& kv) { return static_cast<bool>(kv.second.save); });
    pending_.clear();
    const auto unreadable = [&](const std::string& why) {
        return std::unexpected(
            MemoryFileError{MemoryFileErrorKind::Unreadable, path.string() + ": " + why});
    };
    // Without waiting: a FIFO or a device in the file's place must not hold up the start.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        if (errno == ENOENT)
            return {};  // the first start: an empty memory
        return unreadable(std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return unreadable(std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return unreadable("not a regular file");
    if (static_cast<std::uint64_t>(info.st_size) > kMaxMemoryFileBytes)
        return std::unexpected(malformed("larger than 1 MiB"));
    // Read to the end, but never more than the limit allows (the file may grow meanwhile).
    std::string text(kMaxMemoryFileBytes + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return unreadable(std::strerror(errno));
        }
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    return load_persisted_json(text);
}

std::filesystem::path write_through_links(const std::filesystem::path& path) {
    // As many links as the system itself follows; a loop leaves the name as given (the write then
    // fails rather than going anywhere unexpected).
    constexpr int kMaxLinks = 40;
    std::filesystem::path at = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, ec)))
            return at;
        const std::filesystem::path next = std::filesystem::read_symlink(at, ec);
        if (ec)
            return at;
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return path;
}

MemoryRestore restore_memory_file(Memory& memory, const std::filesystem::path& path) {
    MemoryRestore out;
    auto loaded = memory.load_persisted(path);
    if (loaded)
        return out;
    out.refused = std::move(loaded.error());
    // Never over an earlier damaged file: each one may hold what a user wants back.
    constexpr int kMaxAside = 100;
    for (int n = 1; n <= kMaxAside; ++n) {
        std::filesystem::path aside = path;
        aside += n == 1 ? std::string(".damaged") : ".damaged." + std::to_string(n);
        auto moved = base::move_without_replacing(path, aside);
        if (moved) {
            out.aside = std::move(aside);
            return out;
        }
        if (!moved.error().is(std::errc::file_exists)) {
            out.aside_failed = moved.error();
            return out;
        }
    }
    out.aside_failed = base::IoError::from_errc(std::errc::file_exists);
    return out;
}

std::string MemoryRestore::message() const {
    if (!refused)
        return {};
    std::string text = refused->message();
    if (aside)
        return text + "; it was kept as " + aside->string();
    text += "; it could not be kept aside";
    if (aside_failed)
        text += " (" + aside_failed->message() + ")";
    return text + " and stays as it was: the interface state of this session is not saved";
}

}  // namespace dizirev::tk
