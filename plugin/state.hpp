// The instance's state as the host keeps it: a 32-bit little-endian length, then the compact
// JSON state document whose data is the whole program. An 8-byte compact reference to one
// factory preset is accepted as well.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/audition.hpp"
#include "plugin/vst3/abi.hpp"

namespace dizirev::plugin {

inline constexpr std::size_t kMaxStateBytes = 16384;

// {"product":"dizirev","version":1,"data":Program}; nothing for an invalid program.
std::optional<std::string> write_plugin_state(const engine::Program& program);
// The program of a state document: it parses, names this product and version 1, and holds a
// valid program. Nothing otherwise.
std::optional<engine::Program> read_plugin_state(std::string_view bytes);
// A chunk's document bytes: the compact preset reference or a state document.
std::optional<engine::Program> decode_state_chunk(std::string_view bytes);

// Writes the length and the bytes through the host's IBStream.
vst3::tresult write_stream_bytes(void* stream, std::string_view bytes);
// Reads a length and that many bytes; nothing on any stream failure or a length above the limit.
std::optional<std::vector<std::uint8_t>> read_stream_to_end(void* stream);

}  // namespace dizirev::plugin
