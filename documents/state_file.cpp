#include "documents/state_file.hpp"

#include <optional>
#include <span>
#include <string>

#include "base/safe_output.hpp"
#include "base/version.hpp"
#include "documents/schemas/state.hpp"
#include "documents/stream/file_stream.hpp"

namespace dizirev::documents {

namespace {

using engine::EngineError;

// Reads at most `limit` bytes; nullopt when the file cannot be opened or read.
std::optional<std::string> read_prefix(const std::filesystem::path& path, std::size_t limit) {
    auto file = FileSource::open(path);
    if (!file) {
        return std::nullopt;
    }
    std::string bytes(limit, '\0');
    std::size_t filled = 0;
    while (filled < limit) {
        const auto n = file->read(std::as_writable_bytes(std::span(bytes).subspan(filled)));
        if (!n) {
            return std::nullopt;
        }
        if (*n == 0) {
            break;
        }
        filled += *n;
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace

std::expected<dsp::Patch, EngineError> read_state_file(const std::filesystem::path& path) {
    const auto bytes = read_prefix(path, kMaxStateFileBytes + 1);
    if (!bytes || bytes->size() > kMaxStateFileBytes) {
        return std::unexpected(EngineError::NotAPresetFile);
    }
    const auto document = read_state_document(*bytes);
    if (!document || document->product != base::kProductId || document->version != kStateVersion ||
        !document->data.is_valid()) {
        return std::unexpected(EngineError::NotAPresetFile);
    }
    return document->data;
}

std::expected<void, EngineError> write_state_file(const std::filesystem::path& path,
                                                  const dsp::Patch& patch, bool replace) {
    if (!patch.is_valid()) {
        return std::unexpected(EngineError::NotAPresetFile);
    }
    auto output = base::safe_write_output(path, replace);
    if (!output) {
        return std::unexpected(EngineError::WriteFailed);
    }
    // A failed write drops the output, which removes its temporary file.
    if (!output->write_all(write_state_document(patch))) {
        return std::unexpected(EngineError::WriteFailed);
    }
    if (!base::commit_safe_output(std::move(*output))) {
        return std::unexpected(EngineError::WriteFailed);
    }
    return {};
}

}  // namespace dizirev::documents
