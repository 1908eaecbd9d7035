// Single preset files ("Save preset file…", "Load preset"): one compact state document holding
// a `Patch`, written through a temporary sibling without ever replacing an existing file, and read
// only when small, well formed, of this product and version, and carrying a valid patch.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>

#include "dsp/params.hpp"
#include "engine/core/error.hpp"

namespace dizirev::documents {

// The largest state file that is read; longer files are refused unparsed.
inline constexpr std::size_t kMaxStateFileBytes = 16384;

// The file's patch, or `NotAPresetFile` for anything else (also a file that cannot be read), with
// details naming the file and the reason.
[[nodiscard]] std::expected<dsp::Patch, engine::Failure> read_state_file(
    const std::filesystem::path& path);

// Writes a new file (or replaces one the user confirmed replacing). An invalid patch gives
// `NotAPresetFile` and touches nothing; any file failure, an existing target without `replace`
// among them, gives `WriteFailed` (details: the file and the system's reason) and leaves no file
// behind.
[[nodiscard]] std::expected<void, engine::Failure> write_state_file(
    const std::filesystem::path& path, const dsp::Patch& patch, bool replace = false);

}  // namespace dizirev::documents
