// The state document: a small compact envelope {"product":…,"version":…,"data":…}. Its data is
// generic: a single preset file carries one `Patch`, other users carry records of their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "base/version.hpp"
#include "documents/schemas/json_record.hpp"
#include "dsp/params.hpp"

namespace dizirev::documents {

inline constexpr std::uint16_t kStateVersion = 1;

template <class T>
struct StateDocument {
    std::string product;
    std::uint16_t version = 0;
    T data{};
};

// The envelope's one field list, whatever its data.
template <class T>
inline constexpr auto kStateRecord = json_record<StateDocument<T>>(
    "StateDocument", json_field<&StateDocument<T>::product>("product"),
    json_field<&StateDocument<T>::version>("version"), json_field<&StateDocument<T>::data>("data"));

// The compact envelope with product id and version 1; `write_data` (void(JsonWriter&)) writes the
// data value.
template <class F>
[[nodiscard]] std::string write_state_envelope(F&& write_data) {
    using Data = JsonByCaller<std::monostate, bool(base::JsonReader&, std::monostate&),
                              std::remove_reference_t<F>>;
    const StateDocument<Data> document{std::string(base::kProductId), kStateVersion,
                                       Data{{}, nullptr, &write_data}};
    return write_json_document(kStateRecord<Data>, document, base::JsonLayout::Compact, 128);
}

// Parses an envelope; `read_data` (bool(JsonReader&, T&)) reads the data value. Only the shape is
// checked: product, version and the data's own validity are the caller's rules.
template <class T, class F>
[[nodiscard]] base::JsonResult<StateDocument<T>> read_state_envelope(std::string_view bytes,
                                                                     F&& read_data) {
    using Data = JsonByCaller<T, std::remove_reference_t<F>, void(base::JsonWriter&)>;
    StateDocument<Data> document;
    document.data.read = &read_data;
    auto read = base::JsonReader::read(bytes, [&](base::JsonReader& r) {
        return read_json_record(r, kStateRecord<Data>, document);
    });
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return StateDocument<T>{std::move(document.product), document.version,
                            std::move(document.data.value)};
}

// The state document of a single preset file: the envelope around one `Patch`.
[[nodiscard]] std::string write_state_document(const dsp::Patch& patch);
[[nodiscard]] base::JsonResult<StateDocument<dsp::Patch>> read_state_document(
    std::string_view bytes);

}  // namespace dizirev::documents
