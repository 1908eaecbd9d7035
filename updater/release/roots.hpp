#pragma once

// The public root authorities the updater trusts, in PEM: Debian's ca-certificates collection of
// the public (Mozilla) roots, read when the build is configured and compiled in, so that neither
// the system's trust store nor anything added to it locally decides what the updater trusts.

#include <string_view>

namespace dizirev::updater {

std::string_view built_in_root_certificates();

}  // namespace dizirev::updater
