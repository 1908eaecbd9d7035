// Typed per-context memory: values keyed by (widget id, type). Reading an id under another type
// than the one stored finds nothing ("another type under the same id counts as absent"), so two
// widgets that happen to share an id cannot read each other's state as the wrong record.
//
// A persisted subset (texts, numbers, flags and records that give a `Persist` specialisation)
// is written as JSON by `save_persisted` through the safe output write, replacing the previous file
// atomically; the standalone shell does so every 30 s and at close, the plug-in never. Entries read
// back by `load_persisted` stay as JSON until a widget asks for them under their type; an entry
// whose value does not fit that type is kept as it was read (and saved again unchanged) until the
// program stores a new value under the same id and type.
//
// The file is outside input: one that is not a regular file, larger than 1 MiB, nested deeper
// than the JSON reader's limit, not JSON or of another format is refused whole (the shell moves
// it aside), and it is opened without waiting, so a FIFO in its place cannot stop the start.
// Saving never throws: a value that cannot be written as JSON (text that is not UTF-8 inside a
// record) leaves its entry out; plain texts are stored losslessly whatever their bytes.
//
// A `Memory` belongs to one toolkit context and is used on the thread that runs its frames.
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/io_error.hpp"
#include "kit/tk/id.hpp"

namespace dizirev::tk {

// How a type is written into and read from the persisted memory file. `kTypeName` is stored with
// every entry; `load` answers nothing for a value that does not fit.
template <class T>
struct Persist;

// Text that is UTF-8 is stored as a JSON string; other bytes (a file name in a legacy encoding)
// as {"bytes": "<hex digits>"}, so that every text comes back as it was.
template <>
struct Persist<std::string> {
    static constexpr std::string_view kTypeName = "text";
    static nlohmann::json save(const std::string& v);
    static std::optional<std::string> load(const nlohmann::json& j);
};

template <>
struct Persist<double> {
    static constexpr std::string_view kTypeName = "number";
    static nlohmann::json save(double v) { return v; }
    static std::optional<double> load(const nlohmann::json& j) {
        if (!j.is_number())
            return std::nullopt;
        return j.get<double>();
    }
};

template <>
struct Persist<bool> {
    static constexpr std::string_view kTypeName = "flag";
    static nlohmann::json save(bool v) { return v; }
    static std::optional<bool> load(const nlohmann::json& j) {
        if (!j.is_boolean())
            return std::nullopt;
        return j.get<bool>();
    }
};

template <>
struct Persist<std::array<float, 2>> {
    static constexpr std::string_view kTypeName = "number pair";
    static nlohmann::json save(const std::array<float, 2>& v) { return {v[0], v[1]}; }
    static std::optional<std::array<float, 2>> load(const nlohmann::json& j) {
        if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number())
            return std::nullopt;
        return std::array<float, 2>{j[0].get<float>(), j[1].get<float>()};
    }
};

template <class T>
concept Persistable = requires(const T& v, const nlohmann::json& j) {
    { Persist<T>::kTypeName } -> std::convertible_to<std::string_view>;
    { Persist<T>::save(v) } -> std::convertible_to<nlohmann::json>;
    { Persist<T>::load(j) } -> std::same_as<std::optional<T>>;
};

// The largest memory file read or written.
inline constexpr std::size_t kMaxMemoryFileBytes = std::size_t{1} << 20;

// Why a persisted memory file could not be read. The memory then starts empty.
enum class MemoryFileErrorKind {
    Unreadable,  // the file exists but could not be read, or is not a regular file
    Malformed,   // not JSON, too large, too deep, or not the memory file's layout and format
};

struct MemoryFileError {
    MemoryFileErrorKind kind;
    std::string detail;
    [[nodiscard]] std::string message() const;
};

class Memory;

// What the start made of the memory file.
struct MemoryRestore {
    std::optional<MemoryFileError> refused;      // why the file was not used; none: it was
    std::optional<std::filesystem::path> aside;  // where the refused file was moved
    std::optional<base::IoError> aside_failed;   // why it could not be moved
    // False while a refused file still lies under the memory's name: saving would destroy it.
    [[nodiscard]] bool may_save() const { return !refused || aside.has_value(); }
    // What to tell the user; empty when the file was read (or there was none).
    [[nodiscard]] std::string message() const;
};

// Reads the memory file at `path` into `memory`. A file that is refused is moved aside to the
// first free name of "<name>.damaged", "<name>.damaged.2", "<name>.damaged.3", ... so that earlier
// ones are kept; when it cannot be moved, it is left where it is and `may_save` is false.
MemoryRestore restore_memory_file(Memory& memory, const std::filesystem::path& path);

// Where writing `path` must go: the file at the end of its symbolic links (a link that leads
// nowhere yet names the file to create), or `path` itself.
std::filesystem::path write_through_links(const std::filesystem::path& path);

class Memory {
  public:
    // The value stored under (id, T), or null.
    template <class T>
    T* get(Id id) {
        if (auto it = entries_.find(Key{id, typeid(T)}); it != entries_.end())
            return std::any_cast<T>(&it->second.value);
        if constexpr (Persistable<T>) {
            return revive<T>(id);
        }
        return nullptr;
    }

    // Stores a temporary value (never written to the persisted file), replacing any under (id, T).
    template <class T>
    T& insert(Id id, T value) {
        return store<T>(id, std::move(value), nullptr);
    }

    // Stores a value that `save_persisted` writes, replacing any under (id, T).
    template <Persistable T>
    T& insert_persisted(Id id, T value) {
        return store<T>(id, std::move(value),
                        [](const std::any& v) { return Persist<T>::save(*std::any_cast<T>(&v)); });
    }

    template <class T, class Make>
    T& get_or_insert_with(Id id, Make&& make) {
        if (T* found = get<T>(id))
            return *found;
        return insert<T>(id, std::forward<Make>(make)());
    }
    template <class T>
    T& get_or_default(Id id) {
        return get_or_insert_with<T>(id, [] { return T{}; });
    }

    // Removes the value under (id, T); true when there was one.
    template <class T>
    bool remove(Id id) {
        bool removed = entries_.erase(Key{id, typeid(T)}) > 0;
        if constexpr (Persistable<T>) {
            removed =
                pending_.erase(PendingKey{id.value(), std::string(Persist<T>::kTypeName)}) > 0 ||
                removed;
        }
        return removed;
    }

    // Removes and returns the value under (id, T).
    template <class T>
    std::optional<T> take(Id id) {
        T* found = get<T>(id);
        if (found == nullptr)
            return std::nullopt;
        std::optional<T> out(std::move(*found));
        entries_.erase(Key{id, typeid(T)});
        return out;
    }

    void clear() {
        entries_.clear();
        pending_.clear();
    }
    [[nodiscard]] std::size_t size() const { return entries_.size() + pending_.size(); }

    // The persisted subset as the text of the memory file: one entry a line, entries whose value
    // cannot be written as JSON left out. Should the text exceed `kMaxMemoryFileBytes`, entries
    // read from the file that nothing asked for in this run are left out, largest first, until it
    // fits: a file that was read can always be written again, with what the program set since.
    // `left_out` (if given) receives how many were left out. Throws nothing but `std::bad_alloc`.
    [[nodiscard]] std::string persisted_json(std::size_t* left_out = nullptr) const;
    // Replaces the persisted subset by the entries of a memory file's text; temporary values stay.
    std::expected<void, MemoryFileError> load_persisted_json(std::string_view text);

    // Writes the persisted subset to `path` through the safe output write (a temporary sibling
    // moved over the previous file), creating the parent directory when missing. When `path` is a
    // symbolic link, the file it leads to is written and the link stays. A subset above
    // `kMaxMemoryFileBytes` even without the unread entries is not written (the next start would
    // refuse it). Never throws.
    std::expected<void, base::IoError> save_persisted(
        const std::filesystem::path& path) const noexcept;
    // Reads `path`; a missing file is an empty memory, not an error.
    std::expected<void, MemoryFileError> load_persisted(const std::filesystem::path& path);

  private:
    struct Key {
        Id id;
        std::type_index type;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return static_cast<std::size_t>(k.id.value()) ^ (k.type.hash_code() * 31u);
        }
    };
    using Saver = std::function<nlohmann::json(const std::any&)>;
    struct Entry {
        std::any value;
        Saver save;  // set for persisted entries
        std::string_view type_name;
    };
    using PendingKey = std::pair<std::uint64_t, std::string>;

    template <class T>
    T& store(Id id, T value, Saver save) {
        std::string_view type_name;
        if constexpr (Persistable<T>) {
            type_name = Persist<T>::kTypeName;
            pending_.erase(PendingKey{id.value(), std::string(type_name)});
        }
        Entry& e = entries_[Key{id, typeid(T)}];
        e.value = std::move(value);
        e.save = std::move(save);
        e.type_name = type_name;
        return *std::any_cast<T>(&e.value);
    }

    template <Persistable T>
    T* revive(Id id) {
        const auto it = pending_.find(PendingKey{id.value(), std::string(Persist<T>::kTypeName)});
        if (it == pending_.end())
            return nullptr;
        std::optional<T> value = Persist<T>::load(it->second);
        if (!value)
            return nullptr;  // kept as read, until a new value overwrites it
        pending_.erase(it);
        return &insert_persisted<T>(id, std::move(*value));
    }

    std::unordered_map<Key, Entry, KeyHash> entries_;
    std::map<PendingKey, nlohmann::json> pending_;  // read from the file, not yet asked for
};

}  // namespace dizirev::tk
