// Prints what the embedded page costs the shell: for every file, the first use (one brotli
// decompression), every later use (the store keeps the decompressed bytes and the scheme serves
// them where they lie) beside a copy of the file per request, and what the compression saves.
//
// Made to repeat on a shared machine: the clock is the thread's own CPU clock (time spent waiting
// for a core is not counted), every figure is the fastest of many batches (other processes only
// ever add time), each batch lasts long enough for the clock (the slowest files get more of them),
// and the batches of one file are spread over passes through every file after a warm-up pass, so a
// busy moment of the machine falls on all files alike instead of on a few.
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "webui/asset_store.hpp"

namespace {

std::int64_t thread_cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

constexpr std::int64_t kBatchNs = 1'000'000;
constexpr int kWarmUpPasses = 1;
constexpr int kPasses = 16;
constexpr int kBatchesPerPass = 3;
// Work so slow that one call fills a batch (the page's script) is the easiest for another process
// to disturb on every batch; it gets more batches, which cost little beside the rest.
constexpr int kSlowBatchesPerPass = 12;

std::size_t sink = 0;  // keeps the measured work from being optimised away

// One measured piece of work: how many calls fill a batch, and the fastest batch so far.
struct Measure {
    std::function<std::size_t()> work;
    std::size_t calls = 0;
    double best_ns = std::numeric_limits<double>::infinity();

    void size_batch() {
        for (calls = 1;; calls *= 2) {
            const auto start = thread_cpu_ns();
            for (std::size_t i = 0; i < calls; ++i)
                sink += work();
            if (thread_cpu_ns() - start >= kBatchNs)
                return;
        }
    }
    void batches(bool counted) {
        const int count = calls == 1 ? kSlowBatchesPerPass : kBatchesPerPass;
        for (int b = 0; b < count; ++b) {
            const auto start = thread_cpu_ns();
            for (std::size_t i = 0; i < calls; ++i)
                sink += work();
            const double ns = double(thread_cpu_ns() - start) / double(calls);
            if (counted)
                best_ns = std::min(best_ns, ns);
        }
    }
};

}  // namespace

int main() {
    // The allocator keeps what it was given: a first use's bytes then land in memory the process
    // already holds, so the figures are the store's own work and not the kernel's page faults,
    // whose cost follows the load of the rest of the machine.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    const tw::AssetStore& store = tw::AssetStore::embedded();
    const auto assets = store.assets();
    // A later use is one after the first: with every file decoded before the batches are sized,
    // no later batch holds a decompression (it would be sized to that one call).
    store.warm();
    std::vector<Measure> first, later, copied;
    for (const auto& asset : assets) {
        first.push_back({[&store, key = asset.key] { return store.decompress(key)->size(); }});
        later.push_back({[&store, key = asset.key] { return store.file(key)->size(); }});
        copied.push_back({[&store, key = asset.key] { return store.lookup(key)->size(); }});
    }
    Measure miss{[&store] { return std::size_t{store.file("/index.htm").has_value()}; }};
    std::vector<Measure*> all;
    for (std::size_t i = 0; i < assets.size(); ++i) {
        all.push_back(&first[i]);
        all.push_back(&later[i]);
        all.push_back(&copied[i]);
    }
    all.push_back(&miss);
    for (Measure* m : all)
        m->size_batch();
    for (int pass = 0; pass < kWarmUpPasses + kPasses; ++pass) {
        for (Measure* m : all)
            m->batches(pass >= kWarmUpPasses);
    }

    std::printf("%-56s %9s %9s %7s %12s %10s %10s\n", "file", "raw B", "stored B", "ratio",
                "first use us", "later ns", "copy ns");
    double first_ns = 0, later_ns = 0, copied_ns = 0;
    for (std::size_t i = 0; i < assets.size(); ++i) {
        const auto& asset = assets[i];
        first_ns += first[i].best_ns;
        later_ns += later[i].best_ns;
        copied_ns += copied[i].best_ns;
        std::printf("%-56.*s %9u %9u %7.3f %12.2f %10.1f %10.1f\n",
                    static_cast<int>(asset.key.size()), asset.key.data(), asset.size,
                    asset.compressed_size,
                    asset.size ? double(asset.compressed_size) / asset.size : 0.0,
                    first[i].best_ns / 1000, later[i].best_ns, copied[i].best_ns);
    }
    std::printf(
        "\nembedded %zu files: %zu bytes stored for %zu raw (%.1f%%); a missing key %.1f ns%s\n",
        assets.size(), store.compressed_bytes(), store.raw_bytes(),
        100.0 * double(store.compressed_bytes()) / double(store.raw_bytes()), miss.best_ns,
        sink == 0 ? "?" : "");
    std::printf(
        "every file once, first use %.3f ms, later use %.2f us, a copy per request %.2f us\n",
        first_ns / 1e6, later_ns / 1e3, copied_ns / 1e3);
    std::printf("  first use/later use %.0f, copy per request/later use %.1f\n",
                first_ns / later_ns, copied_ns / later_ns);
}
