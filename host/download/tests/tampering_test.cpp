// Runs against an install folder that another program changes: part files swapped or linked
// while they are written, pipes, links and hard links planted at the names a run works with, and
// links standing where listed files should be.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "download/sync_build_files.hpp"
#include "support/engine_fixture.hpp"

namespace tw::testing {
namespace {

using namespace std::chrono_literals;
constexpr std::uint64_t MiB = 1024 * 1024;

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Waits, with a deadline far beyond any slow machine, for a condition another thread brings.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

void write_generated(const std::filesystem::path& path, std::uint64_t seed, std::uint64_t n) {
    std::vector<char> bytes(n);
    generated_bytes(seed, 0, bytes);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(n));
}

// The file at `path` starts with the first `n` bytes of the generated file `seed`.
bool holds_start_of(const std::filesystem::path& path, std::uint64_t seed, std::uint64_t n) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> have(n);
    std::vector<char> want(n);
    if (!in.read(have.data(), static_cast<std::streamsize>(n))) {
        return false;
    }
    generated_bytes(seed, 0, want);
    return have == want;
}

class TamperingTest : public EngineTest {
  protected:
    TempDir outside;
};

TEST_F(TamperingTest, APartFileSwappedOrLinkedWhileWrittenIsNeverPutInPlace) {
    const std::string changed =
        "t.bin was changed by another program after its check; it will be downloaded again.";
    const std::string vanished = "t.bin was downloaded and checked, then removed from " +
                                 at("t.bin.part").string() + " before it could be put in place.";
    enum class Tamper { Swap, Link, Remove };
    struct Case {
        const char* what;
        bool chunked;
        Tamper tamper;
        std::string text;
    } cases[] = {
        // The whole file's digest covers the bytes it wrote, not what now has the name.
        {"whole file, swapped", false, Tamper::Swap, changed},
        {"whole file, linked from outside", false, Tamper::Link, changed},
        {"whole file, removed", false, Tamper::Remove, vanished},
        // A chunked file is hashed through the descriptor its first job opened, so a file swapped
        // in under its name afterwards is not the file checked.
        {"chunked file, swapped", true, Tamper::Swap, changed},
        {"chunked file, linked from outside", true, Tamper::Link, changed},
    };
    std::uint64_t seed = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One chunk of 2 MiB, or a whole file of 2 MiB.
        settings = c.chunked ? EngineSettings{4, MiB, 4 * MiB} : EngineSettings{};
        auto file = serve("t.bin", 2 * MiB, ++seed);
        server.script(file_route("t.bin"), {Answer{.hold_after = MiB}});
        Status result;
        std::thread running([&] { result = run({file}); });
        const bool written =
            eventually([&] { return holds_start_of(at("t.bin.part"), seed, MiB); });
        if (written && c.tamper == Tamper::Swap) {
            write_text(at("planted"), std::string(2 * MiB, 'X'));
            std::filesystem::rename(at("planted"), at("t.bin.part"));
        } else if (written && c.tamper == Tamper::Remove) {
            std::filesystem::remove(at("t.bin.part"));
        } else if (written) {
            std::filesystem::create_hard_link(at("t.bin.part"),
                                              outside.path() / ("kept-" + std::to_string(seed)));
        }
        server.release_held();
        running.join();
        ASSERT_TRUE(written);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().substr(0, c.text.size()), c.text);
        EXPECT_FALSE(std::filesystem::exists(at("t.bin")));
        EXPECT_FALSE(std::filesystem::exists(at("t.bin.part")));

        // As the text says, the next run fetches the file again, and it has one name only.
        ASSERT_TRUE(run({file}));
        EXPECT_TRUE(verified(file));
        EXPECT_EQ(std::filesystem::hard_link_count(at("t.bin")), 1u);
        std::filesystem::remove(at("t.bin"));
    }
}

TEST_F(TamperingTest, NothingPlantedAtAWorkingNameIsWaitedOnOrWrittenThrough) {
    const auto victim = outside.path() / "victim";
    enum class Plant { Pipe, HardLink, SymLink };
    struct Case {
        const char* name;  // beside the listed file "f.bin"
        Plant plant;
        bool chunked;
    } cases[] = {
        // A part that cannot be used as the file's own counts as empty and is replaced, for a
        // whole file and for a chunked one alike: refusing it failed that file on every run.
        {"f.bin.part", Plant::Pipe, false},
        {"f.bin.part", Plant::HardLink, false},
        {"f.bin.part", Plant::SymLink, false},
        {"f.bin.part", Plant::Pipe, true},
        {"f.bin.part", Plant::HardLink, true},
        {"f.bin.part", Plant::SymLink, true},
        // A sidecar that is no plain file is no sidecar; the temporary one is always made anew.
        {"f.bin.part.chunks", Plant::Pipe, true},
        {"f.bin.part.chunks", Plant::HardLink, true},
        {"f.bin.part.chunks", Plant::SymLink, true},
        {"f.bin.part.chunks.tmp", Plant::Pipe, true},
        {"f.bin.part.chunks.tmp", Plant::HardLink, true},
        {"f.bin.part.chunks.tmp", Plant::SymLink, true},
    };
    std::uint64_t seed = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.chunked ? " (chunked)" : ""));
        settings = c.chunked ? EngineSettings{4, MiB, MiB} : EngineSettings{};
        auto file = serve("f.bin", 2 * MiB, ++seed);
        write_text(victim, "keep");
        switch (c.plant) {
            case Plant::Pipe:
                ASSERT_EQ(::mkfifo(at(c.name).c_str(), 0600), 0);
                break;
            case Plant::HardLink:
                std::filesystem::create_hard_link(victim, at(c.name));
                break;
            case Plant::SymLink:
                std::filesystem::create_symlink(victim, at(c.name));
                break;
        }
        auto result = run({file});
        ASSERT_TRUE(result) << result.error();
        EXPECT_TRUE(verified(file));
        EXPECT_EQ(std::filesystem::hard_link_count(at("f.bin")), 1u);
        EXPECT_EQ(read_text(victim), "keep");
        for (const auto& leftover : {"f.bin", "f.bin.part", "f.bin.part.chunks"}) {
            std::filesystem::remove(at(leftover));
        }
    }
}

class SyncTamperingTest : public EngineTest {
  protected:
    TempDir outside;
    Result<std::uint64_t> sync(const std::vector<ManifestFile>& files, bool verify_only) {
        ProgressTarget progress{events, "cf1", std::nullopt};
        auto s = services();
        return sync_build_files(files, DownloadSource{server.origin(), "cf1", "b1"}, dir.path(),
                                pause, s, progress, 0, verify_only, settings, nullptr);
    }
};

TEST_F(SyncTamperingTest, ALinkNeverCountsAsAListedFile) {
    // Each stands where a listed file goes and leads to a file with the right bytes, or is a pipe.
    auto linked = serve("game.exe", 3000, 1);
    auto beneath = serve("bin/lib.so", 4000, 2);
    auto piped = serve("data.pak", 5000, 3);
    auto real = serve("real.txt", 600, 4);
    write_part("real.txt", 4, 600);
    write_generated(outside.path() / "game.exe", 1, 3000);
    std::filesystem::create_symlink(outside.path() / "game.exe", at("game.exe"));
    std::filesystem::create_directory(outside.path() / "bin");
    write_generated(outside.path() / "bin" / "lib.so", 2, 4000);
    std::filesystem::create_directory_symlink(outside.path() / "bin", at("bin"));
    ASSERT_EQ(::mkfifo(at("data.pak").c_str(), 0600), 0);

    auto counted = sync({linked, beneath, piped, real}, true);
    ASSERT_TRUE(counted) << counted.error();
    EXPECT_EQ(*counted, 3000u + 4000u + 5000u);

    // The run puts real files in their place; the linked folder it refuses to write through.
    std::filesystem::remove(at("bin"));
    auto fetched = sync({linked, piped, real}, false);
    ASSERT_TRUE(fetched) << fetched.error();
    EXPECT_EQ(*fetched, 3000u + 5000u);
    EXPECT_FALSE(std::filesystem::is_symlink(at("game.exe")));
    EXPECT_TRUE(verified(linked));
    EXPECT_TRUE(verified(piped));
    EXPECT_TRUE(std::filesystem::is_regular_file(outside.path() / "game.exe"));
}

}  // namespace
}  // namespace tw::testing
