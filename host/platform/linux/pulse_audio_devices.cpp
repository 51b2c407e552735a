#include "platform/linux/pulse_audio_devices.hpp"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <memory>
#include <string>

namespace tw {
namespace {

struct Listing {
    std::string default_source, default_sink;
    std::vector<AudioDevice> sources, sinks;
    int pending = 0;
    bool failed = false;
};

void on_server(pa_context*, const pa_server_info* info, void* data) {
    auto* l = static_cast<Listing*>(data);
    if (info != nullptr) {
        l->default_source = info->default_source_name != nullptr ? info->default_source_name : "";
        l->default_sink = info->default_sink_name != nullptr ? info->default_sink_name : "";
    }
    --l->pending;
}

void on_source(pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* l = static_cast<Listing*>(data);
    if (eol != 0) {
        l->failed |= eol < 0;
        --l->pending;
        return;
    }
    // A monitor records what a sink plays; it is not a microphone.
    if (info->monitor_of_sink != PA_INVALID_INDEX) {
        return;
    }
    l->sources.push_back({"audioinput", info->description ? info->description : "", false});
    l->sources.back().is_default =
        info->name != nullptr && *info->name != '\0' && l->default_source == info->name;
}

void on_sink(pa_context*, const pa_sink_info* info, int eol, void* data) {
    auto* l = static_cast<Listing*>(data);
    if (eol != 0) {
        l->failed |= eol < 0;
        --l->pending;
        return;
    }
    l->sinks.push_back({"audiooutput", info->description ? info->description : "", false});
    l->sinks.back().is_default =
        info->name != nullptr && *info->name != '\0' && l->default_sink == info->name;
}

struct LoopDeleter {
    void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
};
struct ContextDeleter {
    void operator()(pa_context* c) const {
        pa_context_disconnect(c);
        pa_context_unref(c);
    }
};

}  // namespace

Result<std::vector<AudioDevice>> PulseAudioDevices::list() {
    std::unique_ptr<pa_mainloop, LoopDeleter> loop(pa_mainloop_new());
    if (!loop) {
        return fail("no sound server main loop");
    }
    std::unique_ptr<pa_context, ContextDeleter> ctx(
        pa_context_new(pa_mainloop_get_api(loop.get()), "Tarnwick"));
    if (!ctx || pa_context_connect(ctx.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return fail("no sound server");
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    // One bounded turn of the loop: never waits past the deadline, so a hung server cannot hold
    // the main thread.
    const auto turn = [&]() -> bool {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        const auto wait = std::min<long long>(left.count(), 50'000);
        return pa_mainloop_prepare(loop.get(), static_cast<int>(wait)) >= 0 &&
               pa_mainloop_poll(loop.get()) >= 0 && pa_mainloop_dispatch(loop.get()) >= 0;
    };
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(ctx.get());
        if (state == PA_CONTEXT_READY) {
            break;
        }
        if (!PA_CONTEXT_IS_GOOD(state) || !turn()) {
            return fail("no sound server");
        }
    }
    Listing listing;
    const auto run = [&](pa_operation* op) -> bool {
        if (op == nullptr) {
            return false;
        }
        ++listing.pending;
        while (listing.pending > 0) {
            if (!turn()) {
                pa_operation_cancel(op);
                pa_operation_unref(op);
                return false;
            }
        }
        pa_operation_unref(op);
        return true;
    };
    if (!run(pa_context_get_server_info(ctx.get(), on_server, &listing)) ||
        !run(pa_context_get_source_info_list(ctx.get(), on_source, &listing)) ||
        !run(pa_context_get_sink_info_list(ctx.get(), on_sink, &listing)) || listing.failed) {
        return fail("the sound server did not list its devices");
    }
    std::vector<AudioDevice> devices = std::move(listing.sources);
    devices.insert(devices.end(), listing.sinks.begin(), listing.sinks.end());
    return devices;
}

}  // namespace tw
