#include "documents/schemas/state.hpp"

#include "documents/schemas/patch_json.hpp"

namespace dizirev::documents {

std::string write_state_document(const dsp::Patch& patch) {
    return write_state_envelope([&](JsonWriter& writer) { write_patch(writer, patch); });
}

JsonResult<StateDocument<dsp::Patch>> read_state_document(std::string_view bytes) {
    return read_state_envelope<dsp::Patch>(
        bytes, [](JsonReader& reader, dsp::Patch& patch) { return read_patch(reader, patch); });
}

}  // namespace dizirev::documents
