/*
 * Saves a project snapshot as a bundle holding one document and one or two stereo float assets,
 * and loads such a bundle back. Saving describes the tracks in a document, validates it, and only
 * then hands document and asset streams to the bundle writer. Loading runs the other way: it
 * validates the document, checks the asset count against it, then streams the source and the
 * optional reference into new tracks. The frame count in the document ties the two together, since
 * an asset is accepted only when its declared size matches it. A failure at any step returns
 * before a snapshot is handed out.
 */
#include "documents/project_io.hpp"

#include <limits>
#include <memory>
#include <vector>

#include "documents/bundle/writer.hpp"
#include "documents/stream/samples.hpp"

namespace dizirev::documents {

using engine::EngineError;
using engine::Failure;

namespace {

// Samples are interleaved stereo, so a frame is two floats: 96000 samples are described as 48000
// frames. `read_audio_asset` later derives the expected byte size from this count.
Audio describe(const std::string& name, const engine::Track& track) {
    return Audio{name, track.sample_rate(), track.samples().size() / 2};
}

// `pass` is the zero-based segment of the progress this asset fills, out of `passes`. The samples
// are handed over as a stream, to be read while the bundle is written.
DeclaredAsset track_asset(const engine::SharedTrack& track, const Progress& progress,
                          std::uint64_t pass, std::uint64_t passes, std::string_view entry,
                          std::string_view original_name) {
    return DeclaredAsset{
        AssetSource::stream(std::make_unique<Samples>(track, progress, pass, passes)),
        std::string(entry), std::string(original_name), std::string(kStereoF32MediaType)};
}

// A snapshot with a NaN in one of the fields compared this way is therefore unequal even to
// itself, while 0.0 and -0.0 count as equal.
bool floats_equal(float a, float b) {
    return a == b;
}  // NaN is unequal to everything

}  // namespace

std::expected<std::filesystem::path, Failure> save_project_file(const std::filesystem::path& target,
                                                                const ProjectSnapshot& snapshot,
                                                                const Progress& progress,
                                                                bool replace) {
    const BundleProfile profile = project_profile();
    // Checked first because `describe` below dereferences both tracks. A reference that is present
    // but has no track is refused, not silently dropped.
    if (!snapshot.source || (snapshot.reference && !snapshot.reference->track)) {
        return engine::file_failure(EngineError::ProjectDamaged, target, "no audio to save");
    }
    ProjectDocument document;
    document.product = profile.product;
    document.schema_version = kProjectSchemaVersion;
    document.source = describe(snapshot.source_name, *snapshot.source);
    if (snapshot.reference) {
        document.reference = describe(snapshot.reference->name, *snapshot.reference->track);
    }
    document.program = snapshot.program;
    document.timeline = Timeline{snapshot.position, snapshot.repeat, snapshot.selection};
    // The same check runs on load, so a document that loading would refuse for this reason is not
    // written.
    if (!is_valid_project_document(document)) {
        return engine::file_failure(EngineError::ProjectDamaged, target,
                                    "the project's document is not valid");
    }
    // Each asset is read once, hashed while it is written, in the archive's order (ascending
    // entry names, so the reference before the source). The assets are declared in that same
    // order, each with its segment of the progress, so that the progress only moves forward.
    const std::uint64_t passes = snapshot.reference ? 2 : 1;
    std::vector<DeclaredAsset> assets;
    if (snapshot.reference) {
        assets.push_back(track_asset(snapshot.reference->track, progress, 0, passes,
                                     kReferenceAssetEntry, "reference.f32"));
    }
    // `assets.size()` is the source's segment number: 1 of 2 after a reference, 0 of 1 without
    // one.
    assets.push_back(track_asset(snapshot.source, progress, assets.size(), passes,
                                 kSourceAssetEntry, "source.f32"));
    auto written = write_project_bundle(profile, target, document, std::move(assets), replace);
    if (!written) {
        return engine::file_failure(EngineError::WriteFailed, target, written.error().message());
    }
    return *written;
}

std::expected<NamedTrack, Failure> read_audio_asset(const ReadBundle<ProjectDocument>& bundle,
                                                    std::string_view entry, const Audio& audio,
                                                    const Progress& progress) {
    bool declared = false;
    for (const AssetManifest& asset : bundle.manifest.assets) {
        // A frame takes 8 bytes, two 4-byte floats, so 48000 frames must be declared as 384000
        // bytes. The limit is tested before multiplying because the product could wrap: 2^61
        // frames times 8 would be 0 and match an empty asset.
        if (asset.entry == entry && asset.media_type == kStereoF32MediaType &&
            audio.frames <= std::numeric_limits<std::uint64_t>::max() / 8 &&
            asset.size_bytes == audio.frames * 8) {
            declared = true;
            break;
        }
    }
    if (!declared) {
        return engine::file_failure(EngineError::ProjectDamaged, bundle.path,
                                    "no stereo audio of " + std::to_string(audio.frames) +
                                        " frames is declared as " + std::string(entry));
    }
    // The sink is created from the document's frame count only after the manifest's size has
    // agreed with it.
    auto sink = SampleSink::create(audio.frames, progress);
    if (!sink) {
        return engine::file_failure(sink.error(), bundle.path, engine::message(sink.error()));
    }
    if (auto opened = open_declared_asset(bundle, entry, *sink); !opened) {
        // The collected samples go.
        return engine::file_failure(EngineError::ProjectDamaged, bundle.path,
                                    opened.error().message());
    }
    // `finish` takes over the sink and builds the track. The sample rate comes from the document,
    // because the asset itself holds only samples.
    auto track = SampleSink::finish(std::move(*sink), audio.rate);
    if (!track) {
        return engine::file_failure(track.error(), bundle.path, engine::message(track.error()));
    }
    return NamedTrack{audio.name, std::move(*track)};
}

std::expected<ProjectSnapshot, Failure> load_project_file(const std::filesystem::path& path,
                                                          const Progress& progress) {
    const BundleProfile profile = project_profile();
    auto bundle = read_project_bundle(profile, path);
    if (!bundle) {
        return engine::file_failure(EngineError::ProjectDamaged, path, bundle.error().message());
    }
    const ProjectDocument& document = bundle->document;
    const std::size_t expected_assets = document.reference ? 2 : 1;
    if (!is_valid_project_document(document)) {
        return engine::file_failure(EngineError::ProjectDamaged, path,
                                    "the project's document is not valid");
    }
    // Each lookup below searches for one entry name and would not notice an additional asset. The
    // exact count, together with both lookups succeeding, leaves no asset unaccounted for.
    if (bundle->manifest.assets.size() != expected_assets) {
        return engine::file_failure(EngineError::ProjectDamaged, path,
                                    std::to_string(bundle->manifest.assets.size()) +
                                        " audio assets where the document names " +
                                        std::to_string(expected_assets));
    }
    // With a reference, the source fills the progress from 0 to 0.5 and the reference from 0.5 to
    // 1. Without one, the source fills all of it.
    const float source_share = document.reference ? 0.5f : 1.0f;
    auto source = read_audio_asset(*bundle, kSourceAssetEntry, document.source,
                                   scaled_progress(progress, 0.0f, source_share));
    if (!source) {
        return std::unexpected(source.error());
    }
    // Filled only once the source has been read. A reference that fails to load fails the whole
    // load; the project is not returned without it.
    ProjectSnapshot snapshot;
    if (document.reference) {
        auto reference = read_audio_asset(*bundle, kReferenceAssetEntry, *document.reference,
                                          scaled_progress(progress, 0.5f, 0.5f));
        if (!reference) {
            return std::unexpected(reference.error());
        }
        snapshot.reference = std::move(*reference);
    }
    snapshot.source_name = std::move(source->name);
    snapshot.source = std::move(source->track);
    snapshot.selection = document.timeline.selection;
    snapshot.position = document.timeline.position;
    snapshot.repeat = document.timeline.repeat;
    snapshot.program = document.program;
    return snapshot;
}

bool project_document_eq(const ProjectSnapshot& a, const ProjectSnapshot& b) {
    if (!floats_equal(a.program.morph, b.program.morph) ||
        !engine::scenes_equal(a.program.scenes, b.program.scenes) ||
        a.program.selected != b.program.selected || a.repeat != b.repeat) {
        return false;
    }
    if (a.selection.has_value() != b.selection.has_value()) {
        return false;
    }
    // Both selections are present or both absent by now, so testing `a` is enough before
    // dereferencing `b`.
    if (a.selection && (!floats_equal(a.selection->start, b.selection->start) ||
                        !floats_equal(a.selection->end, b.selection->end) ||
                        !floats_equal(a.selection->loudness, b.selection->loudness))) {
        return false;
    }
    // Each load creates new tracks, so two snapshots loaded from the same file compare unequal
    // here even though their audio is the same.
    if (a.source_name != b.source_name || a.source != b.source) {
        return false;
    }
    if (a.reference.has_value() != b.reference.has_value()) {
        return false;
    }
    return !a.reference ||
           (a.reference->name == b.reference->name && a.reference->track == b.reference->track);
}

}  // namespace dizirev::documents
