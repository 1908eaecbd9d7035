/*
 * Turns programs into bytes and back, and moves those bytes through the host's stream behind a
 * four-byte length. Saving reads the store, writes the program into an envelope and sends it out.
 * Loading reads the length and the bytes, decodes them as an eight-byte preset chunk or an
 * envelope, and writes the store only after decoding has succeeded. The factory presets leave in
 * the same format without touching the store.
 */
#include "plugin/state.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/version.hpp"
#include "documents/schemas/project.hpp"
#include "documents/schemas/state.hpp"
#include "dsp/presets.hpp"
#include "plugin/engine.hpp"
#include "plugin/host_params.hpp"
#include "plugin/methods.hpp"

namespace dizirev::plugin {

using namespace vst3;

namespace {
// The stream interface counts bytes in a signed 32-bit number, so longer transfers are cut into
// pieces of at most this size.
constexpr std::int32_t kMaxPiece = std::numeric_limits<std::int32_t>::max();
}  // namespace

std::optional<std::string> write_plugin_state(const engine::Program& program) {
    if (!program.is_valid())
        return std::nullopt;
    return documents::write_state_envelope(
        [&](base::JsonWriter& w) { documents::write_program(w, program); });
}

std::optional<engine::Program> read_plugin_state(std::string_view bytes) {
    // The size is checked before parsing, which bounds the work spent on a host's data.
    if (bytes.size() > kMaxStateBytes)
        return std::nullopt;
    auto document = documents::read_state_envelope<engine::Program>(bytes, documents::read_program);
    if (!document || document->product != base::kProductId ||
        document->version != documents::kStateVersion) {
        return std::nullopt;
    }
    const engine::Program& program = document->data;
    // A document can parse well and still hold values out of range, so the program is checked on
    // its own.
    if (!program.is_valid() || program.selected > engine::kSceneB)
        return std::nullopt;
    return program;
}

std::optional<engine::Program> decode_state_chunk(std::string_view bytes) {
    // The eight bytes are a four-byte tag, a version with its low byte first, a preset index and
    // that index with its bits inverted: index 3 needs 252 behind it. A chunk failing one of these
    // tests goes on to the envelope reader.
    if (bytes.size() == 8 && bytes.substr(0, 4) == "MXBS") {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
        const unsigned version = byte(4) | (byte(5) << 8);
        const std::uint8_t index = byte(6);
        if (version == 1 && index < dsp::kFactoryPresetCount &&
            byte(7) == static_cast<std::uint8_t>(~index)) {
            engine::Program program = engine::Program::defaults();
            program.scenes[0] = engine::Scene{dsp::factory_presets()[index], index};
            // Scene B gets the default patch with the limiter off. With scene A selected and the
            // morph at 0, the preset goes into scene A alone.
            dsp::Patch b = dsp::Patch::defaults();
            b.set_plain(dsp::param_id::kLimiterEnabled, 0.0f);
            program.scenes[1] = engine::Scene{b, std::nullopt};
            program.selected = engine::kSceneA;
            program.morph = 0.0f;
            return program;
        }
    }
    return read_plugin_state(bytes);
}

tresult write_stream_bytes(void* stream, std::string_view bytes) {
    if (stream == nullptr || bytes.size() > kMaxStateBytes)
        return kInvalidArgument;
    const auto& t = table_of<IBStreamVtbl>(stream);
    const auto length = static_cast<std::uint32_t>(bytes.size());
    // The length goes out low byte first whatever the machine's own order: 300 becomes 44, 1, 0,
    // 0.
    const std::uint8_t prefix[4] = {
        static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
        static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    const auto write_all = [&](const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            const auto piece = static_cast<std::int32_t>(std::min<std::size_t>(size, kMaxPiece));
            std::int32_t written = 0;
            // A stream may take less than offered, and the loop then sends the rest. A count below
            // 1 would loop forever and one above the piece would run past the data, so both end
            // the write.
            if (t.write(stream, const_cast<std::uint8_t*>(data), piece, &written) != kResultOk ||
                written < 1 || written > piece) {
                return false;
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    };
    if (!write_all(prefix, sizeof prefix) ||
        !write_all(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) {
        return kResultFalse;
    }
    return kResultOk;
}

namespace {
// Fills the whole buffer or fails; a stream that ends early reports no bytes and gives false. A
// size of 0 succeeds without a call.
bool read_exactly(void* stream, std::uint8_t* data, std::size_t size) {
    const auto& t = table_of<IBStreamVtbl>(stream);
    while (size > 0) {
        const auto piece = static_cast<std::int32_t>(std::min<std::size_t>(size, kMaxPiece));
        std::int32_t got = 0;
        const tresult answer = t.read(stream, data, piece, &got);
        // Some hosts answer kResultFalse for the last piece.
        if ((answer != kResultOk && answer != kResultFalse) || got < 1 || got > piece)
            return false;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}
}  // namespace

// Reads the length and exactly that many bytes, so whatever follows them stays in the stream.
std::optional<std::vector<std::uint8_t>> read_stream_to_end(void* stream) {
    if (stream == nullptr)
        return std::nullopt;
    std::uint8_t prefix[4];
    if (!read_exactly(stream, prefix, sizeof prefix))
        return std::nullopt;
    // The top byte is widened to unsigned first, because shifting 128 or more by 24 as an int
    // would reach the sign bit.
    const std::uint32_t length =
        prefix[0] | (prefix[1] << 8) | (prefix[2] << 16) | (std::uint32_t{prefix[3]} << 24);
    // Checked before the buffer is allocated, so a damaged length cannot ask for gigabytes.
    if (length > kMaxStateBytes)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(length);
    if (!read_exactly(stream, bytes.data(), bytes.size()))
        return std::nullopt;
    return bytes;
}

// ---- The interface methods ----

tresult get_state(PluginInstance& p, void* stream, bool flush_edits) {
    if (stream == nullptr)
        return kInvalidArgument;
    // Edits still waiting are flushed before the store is read, so the saved state includes them.
    if (flush_edits)
        flush_host_edits(p);
    const auto document = write_plugin_state(p.store->read().program);
    if (!document)
        return kResultFalse;
    return write_stream_bytes(stream, *document);
}

tresult set_state(PluginInstance& p, void* stream) {
    const auto bytes = read_stream_to_end(stream);
    if (!bytes)
        return kInvalidArgument;
    const auto program = decode_state_chunk(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!program)
        return kInvalidArgument;
    // Counted first, so an editor that sees the new program also sees the count moved.
    p.store->note_program_load();
    if (!p.store->write_program(*program))
        return kInvalidArgument;
    // The host reads the loaded values back; what it then hands over again is no edit.
    p.store->host_echo().know_all(*program);
    return kResultOk;
}

// Only list 0 exists. The preset is applied to a default program and written like a saved state,
// so set_state can load the result.
tresult get_program_data(ProgramListID list, std::int32_t index, void* stream) {
    if (list != 0 || stream == nullptr || index < 0 ||
        index >= static_cast<std::int32_t>(dsp::kFactoryPresetCount)) {
        return kInvalidArgument;
    }
    engine::Program program = engine::Program::defaults();
    program_apply_factory_preset(program, static_cast<std::size_t>(index));
    const auto document = write_plugin_state(program);
    if (!document)
        return kResultFalse;
    return write_stream_bytes(stream, *document);
}

}  // namespace dizirev::plugin
