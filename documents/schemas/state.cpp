/*
 * Writes and reads the state envelope around a single `Patch`, using the generic field list of the
 * header; product and version come back unjudged, for the caller to compare.
 */
#include "documents/schemas/state.hpp"

#include "documents/schemas/patch_json.hpp"

namespace dizirev::documents {

std::string write_state_document(const dsp::Patch& patch) {
    const StateDocument<dsp::Patch> document{std::string(base::kProductId), kStateVersion, patch};
    return write_json_document(kStateRecord<dsp::Patch>, document, base::JsonLayout::Compact, 128);
}

base::JsonResult<StateDocument<dsp::Patch>> read_state_document(std::string_view bytes) {
    return read_json_document(kStateRecord<dsp::Patch>, bytes);
}

}  // namespace dizirev::documents
