/*
 * Lists the sound server's inputs and outputs by driving PulseAudio's asynchronous client on the
 * calling thread. pulse() resolves the library's functions once; list() then connects and runs
 * three requests one after another, turning the main loop until each callback reports its end. The
 * callbacks write into one Listing on list()'s stack, reached through their data pointer. A single
 * deadline covers the connection and all three requests together.
 */
#include "platform/linux/pulse_audio_devices.hpp"

#include <dlfcn.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace tw {
namespace {

// The sound server's client library brings ten libraries with it (its codecs among them), and
// only the voice settings list devices: it is loaded on the first listing, not with the program.
struct Pulse {
    decltype(&pa_mainloop_new) mainloop_new = nullptr;
    decltype(&pa_mainloop_free) mainloop_free = nullptr;
    decltype(&pa_mainloop_get_api) mainloop_get_api = nullptr;
    decltype(&pa_mainloop_prepare) mainloop_prepare = nullptr;
    decltype(&pa_mainloop_poll) mainloop_poll = nullptr;
    decltype(&pa_mainloop_dispatch) mainloop_dispatch = nullptr;
    decltype(&pa_context_new) context_new = nullptr;
    decltype(&pa_context_connect) context_connect = nullptr;
    decltype(&pa_context_disconnect) context_disconnect = nullptr;
    decltype(&pa_context_unref) context_unref = nullptr;
    decltype(&pa_context_get_state) context_get_state = nullptr;
    decltype(&pa_context_get_server_info) context_get_server_info = nullptr;
    decltype(&pa_context_get_source_info_list) context_get_source_info_list = nullptr;
    decltype(&pa_context_get_sink_info_list) context_get_sink_info_list = nullptr;
    decltype(&pa_operation_cancel) operation_cancel = nullptr;
    decltype(&pa_operation_unref) operation_unref = nullptr;
};

// F is deduced from the member passed in, so the symbol is cast to the type declared in
// PulseAudio's own header; the name must match that member.
template <class F>
bool bind(void* library, F& function, const char* name) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

std::optional<Pulse> load_pulse() {
    // Kept loaded for the rest of the process: the next listing finds it in place.
    void* library = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return std::nullopt;
    Pulse p;
    // One missing symbol rejects the whole table, so code holding a Pulse can call its pointers
    // without testing them.
    const bool bound =
        bind(library, p.mainloop_new, "pa_mainloop_new") &&
        bind(library, p.mainloop_free, "pa_mainloop_free") &&
        bind(library, p.mainloop_get_api, "pa_mainloop_get_api") &&
        bind(library, p.mainloop_prepare, "pa_mainloop_prepare") &&
        bind(library, p.mainloop_poll, "pa_mainloop_poll") &&
        bind(library, p.mainloop_dispatch, "pa_mainloop_dispatch") &&
        bind(library, p.context_new, "pa_context_new") &&
        bind(library, p.context_connect, "pa_context_connect") &&
        bind(library, p.context_disconnect, "pa_context_disconnect") &&
        bind(library, p.context_unref, "pa_context_unref") &&
        bind(library, p.context_get_state, "pa_context_get_state") &&
        bind(library, p.context_get_server_info, "pa_context_get_server_info") &&
        bind(library, p.context_get_source_info_list, "pa_context_get_source_info_list") &&
        bind(library, p.context_get_sink_info_list, "pa_context_get_sink_info_list") &&
        bind(library, p.operation_cancel, "pa_operation_cancel") &&
        bind(library, p.operation_unref, "pa_operation_unref");
    if (!bound)
        return std::nullopt;
    return p;
}

const Pulse* pulse() {
    // Initialised once, and a failure is kept as well: if the library is missing at the first
    // listing, later listings in this process do not look for it again.
    static const std::optional<Pulse> loaded = load_pulse();
    return loaded ? &*loaded : nullptr;
}

// What the callbacks of one listing share. The default names must be filled in before the devices
// arrive, since each device is compared with them on arrival.
struct Listing {
    std::string default_source, default_sink;
    std::vector<AudioDevice> sources, sinks;
    // Requests whose last callback has not come yet; run() raises it and the callbacks lower it.
    int pending = 0;
    bool failed = false;
};

void on_server(pa_context*, const pa_server_info* info, void* data) {
    auto* l = static_cast<Listing*>(data);
    // Without server info the default names stay empty, and then no device is marked as default.
    if (info != nullptr) {
        l->default_source = info->default_source_name != nullptr ? info->default_source_name : "";
        l->default_sink = info->default_sink_name != nullptr ? info->default_sink_name : "";
    }
    --l->pending;
}

void on_source(pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* l = static_cast<Listing*>(data);
    // Called once for each source and once more with eol set: positive at the end of the list,
    // negative on an error. No device comes with that last call, so eol is tested before info is
    // touched.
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
    // The default is matched by the server's internal name, not by the description shown to the
    // user, which two devices may share.
    l->sources.back().is_default =
        info->name != nullptr && *info->name != '\0' && l->default_source == info->name;
}

void on_sink(pa_context*, const pa_sink_info* info, int eol, void* data) {
    auto* l = static_cast<Listing*>(data);
    // Same protocol as on_source: the closing call carries no sink and only ends the request.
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
    const Pulse* pa;
    void operator()(pa_mainloop* m) const { pa->mainloop_free(m); }
};
// Disconnects before dropping the reference, so the connection is ended even if something else
// still holds the context.
struct ContextDeleter {
    const Pulse* pa;
    void operator()(pa_context* c) const {
        pa->context_disconnect(c);
        pa->context_unref(c);
    }
};

}  // namespace

Result<std::vector<AudioDevice>> PulseAudioDevices::list() {
    const Pulse* pa = pulse();
    if (pa == nullptr) {
        return fail("no sound server");
    }
    std::unique_ptr<pa_mainloop, LoopDeleter> loop(pa->mainloop_new(), LoopDeleter{pa});
    if (!loop) {
        return fail("no sound server main loop");
    }
    // Declared after the loop and so destroyed before it: the context uses the loop's API until it
    // is released.
    std::unique_ptr<pa_context, ContextDeleter> ctx(
        pa->context_new(pa->mainloop_get_api(loop.get()), "Tarnwick"), ContextDeleter{pa});
    // NOAUTOSPAWN keeps a mere listing from starting a sound server where none is running.
    if (!ctx || pa->context_connect(ctx.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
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
        // In microseconds: with 1.5 s left a turn waits at most 50 ms, with 20 ms left at most 20
        // ms.
        const auto wait = std::min<long long>(left.count(), 50'000);
        // The main loop demands this order: prepare, poll, dispatch. Callbacks run inside
        // dispatch, on this thread, so Listing needs no lock.
        return pa->mainloop_prepare(loop.get(), static_cast<int>(wait)) >= 0 &&
               pa->mainloop_poll(loop.get()) >= 0 && pa->mainloop_dispatch(loop.get()) >= 0;
    };
    for (;;) {
        const pa_context_state_t state = pa->context_get_state(ctx.get());
        if (state == PA_CONTEXT_READY) {
            break;
        }
        // A failed or ended connection stops the wait at once; the states in between are good ones
        // and take another turn.
        if (!PA_CONTEXT_IS_GOOD(state) || !turn()) {
            return fail("no sound server");
        }
    }
    Listing listing;
    const auto run = [&](pa_operation* op) -> bool {
        if (op == nullptr) {
            return false;
        }
        // Counting after the request was issued is early enough, because its callback cannot run
        // before the next turn.
        ++listing.pending;
        while (listing.pending > 0) {
            if (!turn()) {
                // Cancelling ensures that the callback is not called later, when the Listing it
                // points to is gone.
                pa->operation_cancel(op);
                pa->operation_unref(op);
                return false;
            }
        }
        pa->operation_unref(op);
        return true;
    };
    // Server info goes first because on_source and on_sink need the default names. The && chain
    // starts a request only once the one before it has finished.
    if (!run(pa->context_get_server_info(ctx.get(), on_server, &listing)) ||
        !run(pa->context_get_source_info_list(ctx.get(), on_source, &listing)) ||
        !run(pa->context_get_sink_info_list(ctx.get(), on_sink, &listing)) || listing.failed) {
        return fail("the sound server did not list its devices");
    }
    std::vector<AudioDevice> devices = std::move(listing.sources);
    devices.insert(devices.end(), listing.sinks.begin(), listing.sinks.end());
    return devices;
}

}  // namespace tw
