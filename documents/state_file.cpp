/*
 * Loads and saves one patch as a small file. Loading reads a bounded prefix, parses the envelope,
 * then checks product, version and patch in turn, and reports each refusal as the same error with
 * its own reason. Saving checks the patch first, writes the text to a separate output and commits
 * that only after the whole text is written.
 */
#include "documents/state_file.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/safe_output.hpp"
#include "base/version.hpp"
#include "documents/schemas/state.hpp"
#include "documents/stream/file_stream.hpp"

namespace dizirev::documents {

namespace {

using engine::EngineError;
using engine::Failure;

// Reads at most `limit` bytes.
std::expected<std::string, IoError> read_prefix(const std::filesystem::path& path,
                                                std::size_t limit) {
    auto file = FileSource::open(path);
    if (!file) {
        return std::unexpected(file.error());
    }
    std::string bytes(limit, '\0');
    std::size_t filled = 0;
    // One read may return fewer bytes than asked for, so the loop goes on until the limit or the
    // end of the file.
    while (filled < limit) {
        const auto n = file->read(std::as_writable_bytes(std::span(bytes).subspan(filled)));
        if (!n) {
            return std::unexpected(n.error());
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

std::expected<dsp::Patch, Failure> read_state_file(const std::filesystem::path& path) {
    const auto not_a_preset = [&path](std::string_view reason) {
        return engine::file_failure(EngineError::NotAPresetFile, path, reason);
    };
    // The extra byte tells a file of exactly the allowed size from a longer one: 16384 bytes pass,
    // while 16385 prove the file too long without reading the rest.
    const auto bytes = read_prefix(path, kMaxStateFileBytes + 1);
    if (!bytes) {
        return not_a_preset(bytes.error().message());
    }
    if (bytes->size() > kMaxStateFileBytes) {
        return not_a_preset("larger than " + std::to_string(kMaxStateFileBytes) + " bytes");
    }
    const auto document = read_state_document(*bytes);
    if (!document) {
        return not_a_preset("not a state document");
    }
    // Product and version come before the patch, so a foreign document is reported as such even
    // when its settings are invalid too.
    if (document->product != base::kProductId) {
        return not_a_preset("a state document of another product");
    }
    if (document->version != kStateVersion) {
        return not_a_preset("a state document of another version");
    }
    if (!document->data.is_valid()) {
        return not_a_preset("the settings it holds are not valid");
    }
    return document->data;
}

std::expected<void, Failure> write_state_file(const std::filesystem::path& path,
                                              const dsp::Patch& patch, bool replace) {
    // `read_state_file` would refuse a file holding an invalid patch, so none is written.
    if (!patch.is_valid()) {
        return std::unexpected(Failure{EngineError::NotAPresetFile, {}});
    }
    const auto cannot_write = [&path](const IoError& error) {
        return engine::file_failure(EngineError::WriteFailed, path, error.message());
    };
    auto output = base::safe_write_output(path, replace);
    if (!output) {
        return cannot_write(output.error());
    }
    // A failed write drops the output, which removes its temporary file.
    if (auto written = output->write_all(write_state_document(patch)); !written) {
        return cannot_write(written.error());
    }
    // The output is moved into the commit and must not be used afterwards. The save counts as done
    // only when this step succeeds.
    if (auto committed = base::commit_safe_output(std::move(*output)); !committed) {
        return cannot_write(committed.error());
    }
    return {};
}

}  // namespace dizirev::documents
