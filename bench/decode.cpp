// Decoding a ten-minute stereo mix at 48 kHz from MP3 and from FLAC (both made at bench time
// with ffmpeg), side by side with the ffmpeg program decoding the same file to f32 samples on
// its standard output (`ffmpeg -v error -i FILE -f f32le -`). Both do the same work:
// demux, decode and convert every sample to f32; the program writes them to a pipe, we keep them
// in one array. After the table, the two in alternating rounds, with the median of the per-round
// ratios (our time / ffmpeg's) and their spread. The aim is at most 0.8 times the program's time.
// Ours twice: the bare decode, whose result is freed each round (fresh memory from the system
// every time), and the import the program runs, whose track is dropped after each round and
// whose memory the next import reuses, as in a program that opens one file after another (the
// first import of the rounds starts without any memory kept).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "bench/peer.hpp"

#include "documents/audio/decode/interleaved.hpp"
#include "tests/support/files.hpp"

namespace {

using namespace dizirev;

const std::filesystem::path& work_dir() {
    static const test_support::ScratchDir dir("dizirev_bench_decode");
    return dir.path();
}

// Two tones with a little independent noise per side, so neither encoder sees a trivial signal.
std::filesystem::path mix(const std::string& name, const std::string& codec) {
    const auto path = work_dir() / name;
    if (!std::filesystem::exists(path)) {
        const std::string command =
            "ffmpeg -v error -y -f lavfi -i "
            "'aevalsrc=0.3*sin(2*PI*220*t)+0.05*(random(0)-0.5)|"
            "0.3*sin(2*PI*330*t)+0.05*(random(1)-0.5):s=48000:d=600' " +
            codec + " '" + path.string() + "'";
        if (std::system(command.c_str()) != 0) {
            return {};
        }
    }
    return path;
}

std::filesystem::path mp3() {
    static const auto path = mix("mix.mp3", "-c:a libmp3lame -b:a 256k");
    return path;
}
std::filesystem::path flac() {
    static const auto path = mix("mix.flac", "-c:a flac");
    return path;
}

bool ffmpeg_decodes(const std::filesystem::path& file) {
    return bench::run_program({"ffmpeg", "-v", "error", "-i", file.string(), "-f", "f32le", "-"});
}

bool we_decode(const std::filesystem::path& file) {
    auto decoded = documents::decode_audio_file(file, documents::DecodeLimits::import_limits());
    benchmark::DoNotOptimize(decoded);
    return decoded.has_value();
}

// Opening the file as the program does: decoded into a playable track (every sample checked
// finite), which is dropped again, as a program drops the track it replaces; its memory is kept
// for the next open.
bool we_import(const std::filesystem::path& file) {
    auto track = documents::import_audio_file(file);
    benchmark::DoNotOptimize(track);
    return track.has_value();
}

void decode_ours(benchmark::State& state, const std::filesystem::path& file) {
    std::uint64_t frames = 0;
    for (auto _ : state) {
        auto decoded = documents::decode_audio_file(file, documents::DecodeLimits::import_limits());
        if (!decoded) {
            state.SkipWithError(decoded.error().message().c_str());
            break;
        }
        frames = decoded->frames();
        benchmark::DoNotOptimize(decoded->samples.data());
    }
    state.counters["frames"] = static_cast<double>(frames);
}

void decode_ffmpeg(benchmark::State& state, const std::filesystem::path& file) {
    for (auto _ : state) {
        if (!ffmpeg_decodes(file)) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
}

void BM_DecodeMp3(benchmark::State& state) {
    decode_ours(state, mp3());
}
void BM_FfmpegMp3(benchmark::State& state) {
    decode_ffmpeg(state, mp3());
}
void BM_DecodeFlac(benchmark::State& state) {
    decode_ours(state, flac());
}
void BM_FfmpegFlac(benchmark::State& state) {
    decode_ffmpeg(state, flac());
}

BENCHMARK(BM_FfmpegMp3)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DecodeMp3)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FfmpegFlac)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DecodeFlac)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void compare_with_ffmpeg() {
    std::printf("\nDecoding 600 s of 48 kHz stereo beside ffmpeg, one core, %d rounds in turn:\n",
                bench::comparison_rounds());
    bench::print_conditions();
    if (!bench::installed("ffmpeg")) {
        std::printf("  ffmpeg is not installed\n");
        return;
    }
    for (const auto& [name, file] : {std::pair{"MP3", mp3()}, std::pair{"FLAC", flac()}}) {
        dsp::drop_spare_samples();  // the first import of the rounds starts cold
        const auto t = bench::seconds_in_turn(
            bench::comparison_rounds(),
            {[&] { return we_decode(file); }, [&] { return we_import(file); },
             [&] { return ffmpeg_decodes(file); }});
        bench::print_times((std::string("dizirev decode_audio_file, ") + name).c_str(), t[0],
                           600.0);
        bench::print_times(
            (std::string("dizirev import_audio_file (memory kept), ") + name).c_str(), t[1], 600.0);
        bench::print_times((std::string("ffmpeg to f32 on a pipe, ") + name).c_str(), t[2], 600.0);
        bench::print_ratio((std::string("decode time over ffmpeg's, ") + name).c_str(),
                           bench::ratio_per_round(t[0], t[2]));
        bench::print_ratio((std::string("import time over ffmpeg's, ") + name).c_str(),
                           bench::ratio_per_round(t[1], t[2]));
    }
}

}  // namespace

int main(int argc, char** argv) {
    return dizirev::bench::run_then_compare(argc, argv, compare_with_ffmpeg);
}
