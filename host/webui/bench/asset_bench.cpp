// Prints what the embedded page costs the shell: for every file, the first use (one brotli
// decompression) and every later use (the store keeps the decompressed bytes), and what the
// compression saves.
//
// Made to repeat on a shared machine: the clock is the thread's own CPU clock (time spent waiting
// for a core is not counted), every figure is the fastest of many batches (other processes only
// ever add time), each batch lasts long enough for the clock, and the batches of one file are
// spread over passes through every file after a warm-up pass, so a busy moment of the machine
// falls on all files alike instead of on a few.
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
        for (int b = 0; b < kBatchesPerPass; ++b) {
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
    const tw::AssetStore& store = tw::AssetStore::embedded();
    const auto assets = store.assets();
    std::vector<Measure> first, later;
    for (const auto& asset : assets) {
        first.push_back({[&store, key = asset.key] { return store.decompress(key)->size(); }});
        later.push_back({[&store, key = asset.key] { return store.file(key)->size(); }});
    }
    Measure miss{[&store] { return std::size_t{store.file("/index.htm").has_value()}; }};
    std::vector<Measure*> all;
    for (std::size_t i = 0; i < assets.size(); ++i) {
        all.push_back(&first[i]);
        all.push_back(&later[i]);
    }
    all.push_back(&miss);
    for (Measure* m : all)
        m->size_batch();
    for (int pass = 0; pass < kWarmUpPasses + kPasses; ++pass) {
        for (Measure* m : all)
            m->batches(pass >= kWarmUpPasses);
    }

    std::printf("%-56s %9s %9s %7s %12s %10s\n", "file", "raw B", "stored B", "ratio",
                "first use us", "later ns");
    double first_total_us = 0;
    for (std::size_t i = 0; i < assets.size(); ++i) {
        const auto& asset = assets[i];
        first_total_us += first[i].best_ns / 1000;
        std::printf("%-56.*s %9u %9u %7.3f %12.2f %10.1f\n", static_cast<int>(asset.key.size()),
                    asset.key.data(), asset.size, asset.compressed_size,
                    asset.size ? double(asset.compressed_size) / asset.size : 0.0,
                    first[i].best_ns / 1000, later[i].best_ns);
    }
    std::printf(
        "\nembedded %zu files: %zu bytes stored for %zu raw (%.1f%%); every file's first use %.3f "
        "ms in all; a missing key %.1f ns%s\n",
        assets.size(), store.compressed_bytes(), store.raw_bytes(),
        100.0 * double(store.compressed_bytes()) / double(store.raw_bytes()), first_total_us / 1000,
        miss.best_ns, sink == 0 ? "?" : "");
}
