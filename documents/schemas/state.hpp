// The state document: a small compact envelope {"product":…,"version":…,"data":…}. Its data is
// generic: a single preset file carries one `Patch`, other users carry records of their own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/version.hpp"
#include "documents/schemas/json_reader.hpp"
#include "documents/schemas/json_writer.hpp"
#include "dsp/params.hpp"

namespace dizirev::documents {

inline constexpr std::uint16_t kStateVersion = 1;

template <class T>
struct StateDocument {
    std::string product;
    std::uint16_t version = 0;
    T data{};
};

// The compact envelope with product id and version 1; `write_data` (void(JsonWriter&)) writes the
// data value.
template <class F>
[[nodiscard]] std::string write_state_envelope(F&& write_data) {
    JsonWriter writer(JsonLayout::Compact, 128);
    writer.begin_object();
    writer.key("product");
    writer.string(base::kProductId);
    writer.key("version");
    writer.unsigned_integer(kStateVersion);
    writer.key("data");
    std::forward<F>(write_data)(writer);
    writer.end_object();
    return writer.take();
}

// Parses an envelope; `read_data` (bool(JsonReader&, T&)) reads the data value. Only the shape is
// checked: product, version and the data's own validity are the caller's rules.
template <class T, class F>
[[nodiscard]] JsonResult<StateDocument<T>> read_state_envelope(std::string_view bytes,
                                                               F&& read_data) {
    static constexpr std::array<JsonMember, 3> kMembers{{{"product"}, {"version"}, {"data"}}};
    StateDocument<T> document;
    auto read = JsonReader::read(bytes, [&](JsonReader& r) {
        return r.read_record("StateDocument", kMembers, [&](std::size_t i) {
            switch (i) {
                case 0:
                    return r.read_string(document.product);
                case 1:
                    return r.read_unsigned(document.version);
                default:
                    return read_data(r, document.data);
            }
        });
    });
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return document;
}

// The state document of a single preset file: the envelope around one `Patch`.
[[nodiscard]] std::string write_state_document(const dsp::Patch& patch);
[[nodiscard]] JsonResult<StateDocument<dsp::Patch>> read_state_document(std::string_view bytes);

}  // namespace dizirev::documents
