// The JSON form of a `Patch`, shared by the project, preset and state documents:
// {"values": [32 numbers], "switches": [7 booleans]}.
#pragma once

#include "base/json_reader.hpp"
#include "base/json_writer.hpp"
#include "documents/schemas/json_record.hpp"
#include "dsp/params.hpp"

namespace dizirev::documents {

// Writes the patch object as the next value (the writer's layout decides pretty or compact).
// A non-finite value is written as null; a switch is true when the lowest bit of its byte is set.
void write_patch(base::JsonWriter& writer, const dsp::Patch& patch);

// Reads a patch record: exactly 32 numbers and exactly 7 booleans (true → 1, false → 0). The values
// are not checked against their ranges here.
bool read_patch(base::JsonReader& reader, dsp::Patch& out);

template <>
struct JsonValue<dsp::Patch> : JsonValueBy<read_patch, write_patch> {};

}  // namespace dizirev::documents
