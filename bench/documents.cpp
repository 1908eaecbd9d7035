// Writing and reading a project document (the JSON text of "project.json") and a state document.
#include <string>

#include <benchmark/benchmark.h>

#include "documents/schemas/project.hpp"
#include "documents/schemas/state.hpp"

namespace {

using namespace dizirev;

// Times the text form of saved documents: a project written, a project read, and a state document
// taken through both directions. The two project benchmarks share this one filled-in sample, so
// the reader parses exactly the text the writer produces.
documents::ProjectDocument sample_project() {
    documents::ProjectDocument d;
    d.product = "dizirev";
    d.source = {"Final mix v7.wav", 48000, 12'000'000};
    d.reference = documents::Audio{"Reference master.flac", 44100, 11'000'000};
    d.program = engine::Program::starter();
    d.program.morph = 0.37f;
    d.timeline.position = 0.61803f;
    d.timeline.repeat = true;
    // Start and end are fractions of the length: on a 200 s track this selection runs from 50 s to
    // 62.5 s.
    d.timeline.selection = engine::Passage{0.25f, 0.3125f, -13.7f};
    return d;
}

void BM_WriteProjectDocument(benchmark::State& state) {
    const auto doc = sample_project();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = documents::write_project_document(doc);
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    // Adds up the text actually written, so the reported bytes per second follow the document's
    // size if the sample grows.
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WriteProjectDocument);

void BM_ReadProjectDocument(benchmark::State& state) {
    // Written once before the loop, so only the parsing is timed.
    const std::string text = documents::write_project_document(sample_project());
    for (auto _ : state) {
        auto doc = documents::read_project_document(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadProjectDocument);

void BM_StateDocumentRoundTrip(benchmark::State& state) {
    // The patch is worked out once; each pass then times writing and reading together.
    const auto patch = engine::Program::starter().effective();
    for (auto _ : state) {
        auto doc = documents::read_state_document(documents::write_state_document(patch));
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_StateDocumentRoundTrip);

}  // namespace

BENCHMARK_MAIN();
