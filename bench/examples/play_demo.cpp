// Plays the built-in demo clip through the audio I/O worker to an ALSA device for a while:
//
//   play_demo [--device NAME] [--seconds S] [--frames N]
//
// Without --device the default output device plays. The program drives the worker the way the
// interface does: it starts a session, drains the worker's events whenever the worker wakes it,
// and stops the session after S seconds (10 by default). It prints the device rate when the
// stream starts, every new dropout total, and the error when the session fails (exit status 1).

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/core/demo.hpp"
#include "engine/infra/audio/alsa_device.hpp"
#include "engine/infra/audio/io_worker.hpp"

namespace {

using namespace dizirev;
using namespace std::chrono_literals;

struct Options {
    std::optional<std::string> device;
    double seconds = 10.0;
    std::uint32_t frames = 512;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) {
            return std::nullopt;
        }
        const char* value = argv[++i];
        if (arg == "--device") {
            options.device = value;
        } else if (arg == "--seconds") {
            options.seconds = std::strtod(value, nullptr);
        } else if (arg == "--frames") {
            options.frames = static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10));
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// Wakes the main loop whenever the worker has posted something.
struct Wake {
    std::mutex mutex;
    std::condition_variable cv;
    bool pending = false;
    void notify() {
        std::lock_guard lock(mutex);
        pending = true;
        cv.notify_one();
    }
    void wait(std::chrono::milliseconds most) {
        std::unique_lock lock(mutex);
        cv.wait_for(lock, most, [this] { return pending; });
        pending = false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: play_demo [--device NAME] [--seconds S] [--frames N]\n");
        return 2;
    }
    if (const auto outputs = engine::list_output_devices()) {
        std::printf("output devices:");
        for (const auto& [name, is_default] : *outputs) {
            std::printf(" %s%s", name.c_str(), is_default ? " (default)" : "");
        }
        std::printf("\n");
    }
    Wake wake;
    auto notifier = base::RepaintNotifier::create();
    notifier->install([&wake] { wake.notify(); });
    auto io = engine::AudioIo::spawn(notifier);
    if (!io) {
        std::fprintf(stderr, "could not start the audio worker: %s\n",
                     io.error().message().c_str());
        return 1;
    }
    const engine::Route route =
        engine::Route{std::nullopt, options->device, options->frames}.sanitized();
    if (auto started = io->start(route, engine::synthesize_demo_clip(), engine::RenderSettings{},
                                 engine::ScopeBuffers::create(), 0.0f);
        !started) {
        std::fprintf(stderr, "%s\n", std::string(engine::message(started.error())).c_str());
        return 1;
    }
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(options->seconds));
    int status = 0;
    while (std::chrono::steady_clock::now() < until && status == 0) {
        wake.wait(100ms);
        while (auto event = io->next_event()) {
            if (auto* s = std::get_if<engine::IoEvent::Started>(&event->value)) {
                std::printf("playing at %u Hz\n", s->sample_rate);
            } else if (auto* d = std::get_if<engine::IoEvent::InputDropouts>(&event->value)) {
                std::printf("dropouts: %llu\n", static_cast<unsigned long long>(d->count));
            } else if (auto* f = std::get_if<engine::IoEvent::Failed>(&event->value)) {
                std::fprintf(stderr, "%s\n", std::string(engine::message(f->error)).c_str());
                status = 1;
            }
        }
    }
    (void)io->stop();
    notifier->clear();
    return status;
}
