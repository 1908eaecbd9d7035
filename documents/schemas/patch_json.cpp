/*
 * Converts a `Patch` to and from JSON through one constant field list, so the member names are
 * stated once for both directions. The numbers use the default conversion of their type, while the
 * switches go through a pair of functions here that turn bytes into booleans and back.
 */
#include "documents/schemas/patch_json.hpp"

#include <array>
#include <cstdint>

namespace dizirev::documents {

namespace {

// Switch bytes are stored as booleans: true when the lowest bit is set, read back as 1 or 0.
bool read_switches(base::JsonReader& reader, std::array<std::uint8_t, dsp::kSwitchCount>& out) {
    return reader.read_fixed_array(dsp::kSwitchCount, [&](std::size_t i) {
        bool on = false;
        if (!reader.read_bool(on)) {
            return false;
        }
        out[i] = on ? 1 : 0;
        return true;
    });
}

void write_switches(base::JsonWriter& writer,
                    const std::array<std::uint8_t, dsp::kSwitchCount>& in) {
    writer.begin_array();
    for (const std::uint8_t state : in) {
        // The other bits of the byte are lost: 2 is written as false and reads back as 0, 3 is
        // written as true and reads back as 1.
        writer.boolean((state & 1u) != 0);
    }
    writer.end_array();
}

constexpr auto kPatchRecord = json_record<dsp::Patch>(
    "Patch", json_field<&dsp::Patch::values>("values"),
    json_field<&dsp::Patch::switches, read_switches, write_switches>("switches"));

}  // namespace

void write_patch(base::JsonWriter& writer, const dsp::Patch& patch) {
    write_json_record(writer, kPatchRecord, patch);
}

bool read_patch(base::JsonReader& reader, dsp::Patch& out) {
    return read_json_record(reader, kPatchRecord, out);
}

}  // namespace dizirev::documents
