// The program's own notices: every library it links and every font it reads, each with its
// licence, in the text form the notices dialog reads (blocks separated by blank lines, a heading
// "Name — Licence" and the attribution under it). Keep it in step with what the build links and
// what scripts/bootstrap installs for the fonts.
#pragma once

#include <string_view>

namespace dizirev::kit {

[[nodiscard]] std::string_view program_notices();

}  // namespace dizirev::kit
