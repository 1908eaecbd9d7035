// The documents read with the one strict JSON reader, which lives in base/ so that the updater
// reads its feed replies and settings with the same rules.
#pragma once

#include "base/json_reader.hpp"

namespace dizirev::documents {

using base::JsonError;
using base::JsonErrorKind;
using base::JsonMember;
using base::JsonReader;
using base::JsonResult;
using base::JsonValueKind;
using base::kMaxJsonDepth;

}  // namespace dizirev::documents
