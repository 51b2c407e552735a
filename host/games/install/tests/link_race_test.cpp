// A folder above the game's folder swapped for a link to an outside folder, over and over, while
// the operations that delete, move, stage and apply run: each call either finishes on the real
// folder or answers its refusal of links, and the outside folder keeps every file.
#include <fcntl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <expected>
#include <map>
#include <random>
#include <thread>

#include "folders/folder_texts.hpp"
#include "games/install/install_texts.hpp"
#include "support/install_fixture.hpp"

namespace tw::testing {
namespace {

// Exchanges two names at once (a folder and a link, so the name always stands for one of them).
// The test fails when the system refuses, since no swap would mean no race.
::testing::AssertionResult exchange(const fs::path& a, const fs::path& b) {
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) {
        return ::testing::AssertionFailure()
               << "could not swap " << a << " and " << b << ": " << std::strerror(errno);
    }
    return ::testing::AssertionSuccess();
}

// Swaps two names again and again with a short random pause, so the operation meets both. It is
// under way before the constructor returns, so every call starts amid the swapping.
class Flipper {
  public:
    Flipper(fs::path a, fs::path b) : a_(std::move(a)), b_(std::move(b)) {
        thread_ = std::thread([this] {
            std::minstd_rand random(7);
            while (!stop_) {
                if (::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) != 0) {
                    failure_ = errno;
                    break;
                }
                swaps_.fetch_add(1);
                swaps_.notify_all();
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 200));
            }
            swaps_.fetch_add(kEnded);
            swaps_.notify_all();
        });
        // A swap there and back: the thread runs, and the folder has its own name again.
        for (int seen = swaps_.load(); seen < 2; seen = swaps_.load()) {
            swaps_.wait(seen);
        }
        started_with_ = swaps_.load();
    }
    // Stops, and leaves the folder under its own name again.
    ~Flipper() { stop(); }
    Flipper(const Flipper&) = delete;
    Flipper& operator=(const Flipper&) = delete;

    // Stops; the swaps made after the constructor returned, or the system's refusal.
    std::expected<int, std::string> stop() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
            ended_with_ = swaps_.load() - kEnded;
            if (fs::is_symlink(a_)) {
                (void)::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE);
            }
        }
        if (failure_ != 0) {
            return std::unexpected(std::string("a swap failed: ") + std::strerror(failure_));
        }
        return ended_with_ - started_with_;
    }

  private:
    static constexpr int kEnded = 1 << 24;  // added once the thread ends, so no wait outlives it
    fs::path a_;
    fs::path b_;
    std::atomic<bool> stop_{false};
    std::atomic<int> swaps_{0};
    int failure_ = 0;
    int started_with_ = 0;
    int ended_with_ = 0;
    std::thread thread_;
};

// Every file beneath the folder with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const auto relative = entry.path().lexically_relative(folder).string();
        out[relative] = entry.is_symlink()        ? "<link>"
                        : entry.is_regular_file() ? read_file(entry.path())
                        : entry.is_directory()    ? "<folder>"
                                                  : "<other>";
    }
    return out;
}

constexpr int kRounds = 300;

class LinkRaceTest : public InstallFixture, public ::testing::WithParamInterface<std::string> {
  protected:
    // The game's folder lies in "lib", which is swapped with a link to the outside folder.
    fs::path lib = top / "home/me/Games/lib";
    fs::path swap_link = top / "home/me/Games/lib.link";
    fs::path folder = lib / "bm";
    fs::path outside = dir.path() / "outside";
    std::vector<ManifestFile> build;
    std::vector<ManifestFile> pre;

    void SetUp() override {
        InstallFixture::SetUp();
        build = {kept("Brackenmoor.exe", content_of(1, 4000), "b1"),
                 kept("data/a/one.pak", content_of(2, 9000), "b1"),
                 kept("data/two.pak", content_of(3, 7000), "b1")};
        pre = {kept("Brackenmoor.exe", content_of(4, 4100), "b2"),
               kept("data/new.pak", content_of(5, 3000), "b2")};
        // What the outside folder holds looks like the game, so every check would pass there.
        for (const auto& file : build) {
            write_file(outside / "bm" / file.path, "outside " + file.path);
        }
        for (const auto& file : pre) {
            write_file(outside / "bm/.tarnwick-pre/b2" / file.path, "outside staged");
        }
        write_file(outside / "precious.txt", "keep");
        fs::create_directories(lib);
        fs::create_directory_symlink(outside, swap_link);
    }

    std::map<std::string, std::string> served;  // the bytes of each served file by its digest

    ManifestFile kept(const std::string& path, const std::string& bytes, const std::string& b) {
        auto file = serve(path, bytes, b, "brackenmoor");
        served[file.sha256] = bytes;
        return file;
    }
    void write_build(const fs::path& at, const std::vector<ManifestFile>& files) {
        for (const auto& file : files) {
            write_file(at / file.path, served[file.sha256]);
        }
    }

    Json game() const { return Json{{"game", "brackenmoor"}}; }

    fs::path other = top / "home/me/Games/bm";  // a game folder outside the folder that flips

    void installed_at(const fs::path& at) {
        fs::remove_all(at);
        write_build(at, build);
        ASSERT_TRUE(games.installs().record("brackenmoor", at));
    }

    struct Operation {
        std::string name;
        std::function<void()> arrange;      // the state before one call, on the real folder
        std::function<CallAnswer()> run;    // the call
        std::vector<std::string> refusals;  // its answers for a link
        std::function<bool()> finished;     // what a success left on the real folder
    };

    std::vector<Operation> operations() {
        const fs::path moved = top / "home/me/Other/bm";
        const auto move_args = Json{{"game", "brackenmoor"},
                                    {"version", "b1"},
                                    {"baseUrl", server.origin()},
                                    {"to", moved.string()},
                                    {"files", to_json_list(build)}};
        const auto stage_args =
            Json{{"game", "brackenmoor"},      {"version", "b2"},        {"dir", folder.string()},
                 {"files", to_json_list(pre)}, {"known", Json::array()}, {"limitKbps", nullptr}};
        const auto apply_args = Json{{"game", "brackenmoor"},
                                     {"version", "b2"},
                                     {"dir", folder.string()},
                                     {"files", to_json_list(pre)}};
        const auto installed = [this] { installed_at(folder); };
        auto into_lib = move_args;
        into_lib["to"] = (lib / "fresh").string();
        return {
            {"uninstall",
             installed,
             [this] { return call("game_uninstall", game()); },
             {std::string(folder_texts::kLink)},
             [this] { return !fs::exists(folder); }},
            {"discard",
             [this] {
                 fs::remove_all(folder);
                 write_build(folder, build);
                 ASSERT_TRUE(games.installs().change(
                     [](Installs& installs) { installs.erase("brackenmoor"); }));
                 games.set_pending("brackenmoor", PendingInstall{folder, manifest_paths(build)});
             },
             [this] { return call("game_discard_install", game()); },
             {std::string(install_texts::kDeleteThroughLink)},
             [this] { return !fs::exists(folder / "data/two.pak"); }},
            {"move",
             [this, installed, moved] {
                 fs::remove_all(moved);
                 installed();
             },
             [this, move_args, moved] {
                 games.set_chosen_folder(moved);
                 return call("game_move", move_args);
             },
             {std::string(install_texts::kOldIsLink)},
             [this, moved] {
                 return verifies(moved, build) && recorded("brackenmoor") == moved.string();
             }},
            // The game moves into the folder that flips; a move through the link would fill
            // the outside folder.
            {"move_target",
             [this] {
                 fs::remove_all(lib / "fresh");
                 installed_at(other);
             },
             [this, into_lib] {
                 games.set_chosen_folder(lib / "fresh");
                 return call("game_move", into_lib);
             },
             {std::string(folder_texts::kLink),
              fmt::format(fmt::runtime(install_texts::kOldKept), folder_texts::kLink)},
             [this] {
                 return verifies(lib / "fresh", build) &&
                        recorded("brackenmoor") == (lib / "fresh").string();
             }},
            {"stage",
             [this, installed] {
                 installed();
                 fs::remove_all(folder / ".tarnwick-pre");
             },
             [this, stage_args] { return call("game_stage", stage_args); },
             {std::string(folder_texts::kLink)},
             [this] { return verifies(folder / ".tarnwick-pre/b2", pre); }},
            {"apply",
             [this, installed] {
                 installed();
                 write_build(folder / ".tarnwick-pre/b2", pre);
             },
             [this, apply_args] { return call("game_apply_staged", apply_args); },
             {std::string(folder_texts::kLink)},
             [this] { return verifies(folder, pre); }},
        };
    }
};

TEST_P(LinkRaceTest, EveryCallFinishesOnTheRealFolderOrRefusesTheLink) {
    const auto before = snapshot(outside);
    const auto all = operations();
    const auto op = std::ranges::find(all, GetParam(), &Operation::name);
    ASSERT_NE(op, all.end());

    // First the link stands in the folder's place for the whole call: the refusal, for certain.
    op->arrange();
    ASSERT_TRUE(exchange(lib, swap_link));
    const CallAnswer through_link = op->run();
    ASSERT_TRUE(exchange(lib, swap_link));
    ASSERT_FALSE(through_link) << "a call went through the link";
    EXPECT_THAT(op->refusals, ::testing::Contains(through_link.error()));
    ASSERT_EQ(snapshot(outside), before);

    int finished = 0;
    int swaps = 0;
    for (int round = 0; round < kRounds; ++round) {
        op->arrange();
        CallAnswer answer = fail("not run");
        std::expected<int, std::string> swapped = 0;
        {
            Flipper flipper(lib, swap_link);
            answer = op->run();
            swapped = flipper.stop();
        }
        ASSERT_TRUE(swapped) << swapped.error() << " in round " << round;
        swaps += *swapped;
        if (answer) {
            ++finished;
            EXPECT_TRUE(op->finished()) << "round " << round;
        } else {
            EXPECT_THAT(op->refusals, ::testing::Contains(answer.error())) << "round " << round;
        }
        ASSERT_EQ(snapshot(outside), before) << "round " << round;
    }
    // Each round began amid the swapping; across them all, calls and swaps overlapped.
    EXPECT_GT(swaps, 0);
    std::cout << op->name << ": " << finished << " of " << kRounds << " calls finished, " << swaps
              << " swaps while calls ran\n";
}

INSTANTIATE_TEST_SUITE_P(Operations, LinkRaceTest,
                         ::testing::Values("uninstall", "discard", "move", "move_target", "stage",
                                           "apply"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tw::testing
