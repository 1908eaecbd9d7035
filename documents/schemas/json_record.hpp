// One field list per JSON record, serving both the strict reader and the writer.
//
// A record's members are listed once, in their declared order: each with its key, whether it may
// be absent, and how its value is read and written. The reader takes exactly these keys (or the
// array of the values in this order); the writer writes them in this order, an absent optional
// member as null. So the key table, the reader and the writer cannot drift apart:
//
//   constexpr auto kAudioRecord = json_record<Audio>("Audio",                 // the name in errors
//                                                   json_field<&Audio::name>("name"),
//                                                   json_field<&Audio::rate>("rate"),
//                                                   json_field<&Audio::frames>("frames"));
//   bool read_audio(JsonReader& r, Audio& out) { return read_json_record(r, kAudioRecord, out); }
//
// How a value is read and written follows its type through `JsonValue<V>`: strings, booleans,
// f32 numbers, unsigned integers (in their exact range), optionals (null when absent), fixed
// arrays and vectors here; a record type nests by a specialisation beside its declaration
// (`JsonValueBy`, `JsonRecordValue`); a member whose JSON form is not its C++ type's names its
// own pair of functions (`json_field<&T::m, read, write>`).
// Constant tables and pure functions; any thread.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json_reader.hpp"
#include "base/json_writer.hpp"

namespace dizirev::documents {

// [SECTION] Values by type

// `static bool read(JsonReader&, V&)` and `static void write(JsonWriter&, const V&)` for V.
template <class V>
struct JsonValue;

template <>
struct JsonValue<std::string> {
    static bool read(base::JsonReader& r, std::string& v) { return r.read_string(v); }
    static void write(base::JsonWriter& w, const std::string& v) { w.string(v); }
};

template <>
struct JsonValue<bool> {
    static bool read(base::JsonReader& r, bool& v) { return r.read_bool(v); }
    static void write(base::JsonWriter& w, bool v) { w.boolean(v); }
};

template <>
struct JsonValue<float> {
    static bool read(base::JsonReader& r, float& v) { return r.read_f32(v); }
    static void write(base::JsonWriter& w, float v) { w.f32(v); }
};

template <std::unsigned_integral U>
requires(!std::same_as<U, bool>) struct JsonValue<U> {
    static bool read(base::JsonReader& r, U& v) { return r.read_unsigned(v); }
    static void write(base::JsonWriter& w, U v) { w.unsigned_integer(v); }
};

// Null when absent.
template <class V>
struct JsonValue<std::optional<V>> {
    static bool read(base::JsonReader& r, std::optional<V>& v) {
        return r.read_optional(v, [&](V& inner) { return JsonValue<V>::read(r, inner); });
    }
    static void write(base::JsonWriter& w, const std::optional<V>& v) {
        if (v) {
            JsonValue<V>::write(w, *v);
        } else {
            w.null();
        }
    }
};

// Exactly N elements.
template <class V, std::size_t N>
struct JsonValue<std::array<V, N>> {
    static bool read(base::JsonReader& r, std::array<V, N>& v) {
        return r.read_fixed_array(N, [&](std::size_t i) { return JsonValue<V>::read(r, v[i]); });
    }
    static void write(base::JsonWriter& w, const std::array<V, N>& v) {
        w.begin_array();
        for (const V& element : v) {
            JsonValue<V>::write(w, element);
        }
        w.end_array();
    }
};

// Any number of elements.
template <class V>
struct JsonValue<std::vector<V>> {
    static bool read(base::JsonReader& r, std::vector<V>& v) {
        v.clear();
        return r.read_array([&] {
            V element{};
            if (!JsonValue<V>::read(r, element)) {
                return false;
            }
            v.push_back(std::move(element));
            return true;
        });
    }
    static void write(base::JsonWriter& w, const std::vector<V>& v) {
        w.begin_array();
        for (const V& element : v) {
            JsonValue<V>::write(w, element);
        }
        w.end_array();
    }
};

// [SECTION] Fields and records

// One member of record T.
template <class T>
struct JsonField {
    base::JsonMember member;
    bool (*read)(base::JsonReader&, T&) = nullptr;
    void (*write)(base::JsonWriter&, const T&) = nullptr;
    // For an optional member: makes it absent, which it stays when the key is missing.
    void (*clear)(T&) = nullptr;
};

namespace detail {
template <class M>
struct MemberOf;
template <class T, class V>
struct MemberOf<V T::*> {
    using Record = T;
    using Value = V;
};
template <class V>
inline constexpr bool kIsOptional = false;
template <class V>
inline constexpr bool kIsOptional<std::optional<V>> = true;
}  // namespace detail

// The member `Member` (a pointer to a data member), read and written by `Read` and `Write`
// (bool(JsonReader&, V&) and void(JsonWriter&, const V&)); by default as its type says. A member
// of optional type may be absent.
template <auto Member,
          auto Read = JsonValue<typename detail::MemberOf<decltype(Member)>::Value>::read,
          auto Write = JsonValue<typename detail::MemberOf<decltype(Member)>::Value>::write>
constexpr auto json_field(std::string_view key) {
    using T = typename detail::MemberOf<decltype(Member)>::Record;
    using V = typename detail::MemberOf<decltype(Member)>::Value;
    JsonField<T> field;
    field.member = base::JsonMember{key, detail::kIsOptional<V>};
    field.read = [](base::JsonReader& r, T& record) { return Read(r, record.*Member); };
    field.write = [](base::JsonWriter& w, const T& record) { Write(w, record.*Member); };
    if constexpr (detail::kIsOptional<V>) {
        field.clear = [](T& record) { (record.*Member).reset(); };
    }
    return field;
}

template <class T, std::size_t N>
struct JsonRecord {
    using Value = T;
    std::string_view name;  // what errors call the record
    std::array<JsonField<T>, N> fields;
    std::array<base::JsonMember, N> members;  // the keys, as the reader takes them
};

template <class T, class... Fields>
constexpr JsonRecord<T, sizeof...(Fields)> json_record(std::string_view name, Fields... fields) {
    static_assert(sizeof...(Fields) <= 64, "the reader keeps the members seen in one 64-bit mask");
    JsonRecord<T, sizeof...(Fields)> record{name, {fields...}, {}};
    for (std::size_t i = 0; i < sizeof...(Fields); ++i) {
        record.members[i] = record.fields[i].member;
    }
    return record;
}

// Reads the record as the next value into `out`; members the document may leave out are absent
// unless given.
template <class T, std::size_t N>
bool read_json_record(base::JsonReader& r, const JsonRecord<T, N>& record, T& out) {
    for (const JsonField<T>& field : record.fields) {
        if (field.clear != nullptr) {
            field.clear(out);
        }
    }
    return r.read_record(record.name, record.members,
                         [&](std::size_t i) { return record.fields[i].read(r, out); });
}

// Writes the record as the next value: an object with every member in order.
template <class T, std::size_t N>
void write_json_record(base::JsonWriter& w, const JsonRecord<T, N>& record, const T& value) {
    w.begin_object();
    for (const JsonField<T>& field : record.fields) {
        w.key(field.member.key);
        field.write(w, value);
    }
    w.end_object();
}

// A record type's `JsonValue`, from the record's own pair of functions:
//   template <> struct JsonValue<Audio> : JsonValueBy<read_audio, write_audio> {};
template <auto Read, auto Write>
struct JsonValueBy {
    static constexpr auto read = Read;
    static constexpr auto write = Write;
};

// ... or straight from its field list, where that list is private to one file:
//   template <> struct JsonValue<AssetManifest> : JsonRecordValue<kAssetManifestRecord> {};
template <const auto& Record>
struct JsonRecordValue {
    using T = typename std::remove_cvref_t<decltype(Record)>::Value;
    static bool read(base::JsonReader& r, T& v) { return read_json_record(r, Record, v); }
    static void write(base::JsonWriter& w, const T& v) { write_json_record(w, Record, v); }
};

// A value whose JSON form the caller's own functions give, for documents that carry data of the
// caller's choice: `read` (bool(JsonReader&, V&)) is called when the value is read, `write`
// (void(JsonWriter&)) when it is written.
template <class V, class Read, class Write>
struct JsonByCaller {
    V value{};
    Read* read = nullptr;
    Write* write = nullptr;
};

template <class V, class Read, class Write>
struct JsonValue<JsonByCaller<V, Read, Write>> {
    static bool read(base::JsonReader& r, JsonByCaller<V, Read, Write>& v) {
        return (*v.read)(r, v.value);
    }
    static void write(base::JsonWriter& w, const JsonByCaller<V, Read, Write>& v) { (*v.write)(w); }
};

// [SECTION] Whole documents

// A whole document of one record, in `layout`; `reserve` bytes are set aside for the text.
template <class T, std::size_t N>
[[nodiscard]] std::string write_json_document(const JsonRecord<T, N>& record, const T& value,
                                              base::JsonLayout layout, std::size_t reserve) {
    base::JsonWriter w(layout, reserve);
    write_json_record(w, record, value);
    return w.take();
}

// Parses `bytes` as exactly one record.
template <class T, std::size_t N>
[[nodiscard]] base::JsonResult<T> read_json_document(const JsonRecord<T, N>& record,
                                                     std::string_view bytes) {
    T value{};
    auto read = base::JsonReader::read(
        bytes, [&](base::JsonReader& r) { return read_json_record(r, record, value); });
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return value;
}

}  // namespace dizirev::documents
