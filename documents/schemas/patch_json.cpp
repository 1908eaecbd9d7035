#include "documents/schemas/patch_json.hpp"

#include <array>
#include <cassert>

namespace dizirev::documents {

namespace {
constexpr std::array<JsonMember, 2> kPatchMembers{{{"values"}, {"switches"}}};
}  // namespace

void write_patch(JsonWriter& writer, const dsp::Patch& patch) {
    writer.begin_object();
    writer.key("values");
    writer.begin_array();
    for (const float value : patch.values) {
        writer.f32(value);
    }
    writer.end_array();
    writer.key("switches");
    writer.begin_array();
    for (const std::uint8_t state : patch.switches) {
        writer.boolean((state & 1u) != 0);
    }
    writer.end_array();
    writer.end_object();
}

void write_patch_pretty(JsonWriter& writer, std::string_view key, const dsp::Patch& patch) {
    assert(writer.layout() == JsonLayout::Pretty);
    writer.key(key);
    write_patch(writer, patch);
}

void write_patch_compact(JsonWriter& writer, std::string_view key, const dsp::Patch& patch) {
    assert(writer.layout() == JsonLayout::Compact);
    writer.key(key);
    write_patch(writer, patch);
}

bool read_patch(JsonReader& reader, dsp::Patch& out) {
    return reader.read_record("Patch", kPatchMembers, [&](std::size_t member) {
        if (member == 0) {
            return reader.read_fixed_array(dsp::kContinuousCount, [&](std::size_t i) {
                return reader.read_f32(out.values[i]);
            });
        }
        return reader.read_fixed_array(dsp::kSwitchCount, [&](std::size_t i) {
            bool on = false;
            if (!reader.read_bool(on)) {
                return false;
            }
            out.switches[i] = on ? 1 : 0;
            return true;
        });
    });
}

}  // namespace dizirev::documents
