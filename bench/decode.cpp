// Decoding a ten-minute stereo mix at 44.1 kHz from MP3 and from FLAC (both made at bench time
// with ffmpeg), side by side with the ffmpeg program decoding the same file to f32 samples on
// its standard output (`ffmpeg -v error -i FILE -f f32le -`). Both do the same work: demux,
// decode and convert every sample to f32; the program writes them to a pipe, we keep them in one
// array. The aim is at most 1.2 times the program's time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
            "0.3*sin(2*PI*330*t)+0.05*(random(1)-0.5):s=44100:d=600' " +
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
    const std::string command = "ffmpeg -v error -i '" + file.string() + "' -f f32le - >/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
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

}  // namespace

BENCHMARK_MAIN();
