// The documents write with the one JSON writer, which lives in base/ so that the updater writes
// its settings file with the same layouts.
#pragma once

#include "base/json_writer.hpp"

namespace dizirev::documents {

using base::append_f32;
using base::append_json_string;
using base::format_f32;
using base::JsonLayout;
using base::JsonWriter;

}  // namespace dizirev::documents
