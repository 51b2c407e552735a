// One install command in a process of its own, over a folder tree of the test's: the kill tests
// start it, kill it with SIGKILL part-way and start it again until it finishes.
//   tw_install_child <tree root> <request as JSON>
// The request: {"command", "args", "origin", "pending": {dir, paths} or null, "chosen": folder or
// null, and optionally "kill": {"step": name}, {"stage": name, "count": n} or {"removal": n},
// the last optionally with "after": a step name}. With "kill" the child ends itself with SIGKILL
// at that step of a move, at the n-th progress event of that stage, or just before its n-th
// removal of a file or folder (counted from that step on when "after" names one). The command
// "start" is the launcher's start-up job alone (what a kill left of a move, finished) and answers
// null. Prints the answer; exits 0 on success, 1 on an error answer.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <string>

#include "command/command_table.hpp"
#include "games/games_state.hpp"
#include "games/install/install_commands.hpp"
#include "games/install/move_game.hpp"
#include "platform/linux/linux_file_owners.hpp"
#include "platform/linux/linux_link_test.hpp"
#include "platform/thread_pool_runner.hpp"
#include "removal_kill.hpp"
#include "testing/fake_folder_facilities.hpp"
#include "testing/tree_roots.hpp"

namespace {

// Drops every event, and ends the process at the n-th progress event of one stage.
class KillingEventSink final : public tw::EventSink {
  public:
    KillingEventSink(std::string stage, int count) : stage_(std::move(stage)), left_(count) {}
    void emit(const std::string& event, const tw::Json& payload) override {
        if (event == "install-progress" && payload.value("stage", "") == stage_ && --left_ == 0) {
            ::raise(SIGKILL);
        }
    }
    void emit_to(const std::string&, const std::string& event, const tw::Json& payload) override {
        emit(event, payload);
    }

  private:
    std::string stage_;
    std::atomic<int> left_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tw_install_child ROOT REQUEST\n");
        return 2;
    }
    const std::filesystem::path top = argv[1];
    std::ifstream in(argv[2]);
    const auto request = tw::Json::parse(
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    const tw::FolderRoots roots = tw::testing::tree_roots(top);
    tw::Games games(top / "home/me/.local/share/tarnwick/installs.json");
    tw::LinuxLinkTest links;
    tw::LinuxFileOwners owners;
    tw::testing::FakeDriveTypes drives;
    tw::testing::FakeFreeSpace space(500'000'000'000);
    tw::testing::RecordingLockdown lockdown;
    tw::FolderServices folders{roots, links, owners, drives, space, lockdown};
    tw::ThreadPoolRunner runner(tw::PoolSizes{2, 2, 2});
    const tw::Json kill = request.value("kill", tw::Json::object());
    KillingEventSink events(kill.value("stage", ""), kill.value("count", 0));
    if (!kill.contains("after")) {
        tw::testing::kill_before_removal(kill.value("removal", 0L));
    }
    if (request["pending"].is_object()) {
        tw::PendingInstall pending{request["pending"]["dir"].get<std::string>(),
                                   request["pending"]["paths"].get<std::vector<std::string>>()};
        games.set_pending(request["args"]["game"].get<std::string>(), std::move(pending));
    }
    if (request["chosen"].is_string()) {
        games.set_chosen_folder(std::filesystem::path(request["chosen"].get<std::string>()));
    }
    tw::InstallServices services{
        games, folders, runner, events, request["origin"].get<std::string>(), nullptr};
    services.token_policy = tw::TokenPolicy{request["origin"].get<std::string>(), true};
    if (kill.contains("step")) {
        services.step_reached = [step = kill["step"].get<std::string>()](std::string_view at) {
            if (at == step) {
                ::raise(SIGKILL);
            }
        };
    } else if (kill.contains("after")) {
        services.step_reached = [step = kill["after"].get<std::string>(),
                                 n = kill.value("removal", 0L)](std::string_view at) {
            if (at == step) {
                tw::testing::kill_before_removal(n);
            }
        };
    }
    if (request["command"] == "start") {
        tw::finish_interrupted_moves(services);
        runner.join();
        std::printf("null\n");
        return 0;
    }
    tw::CommandTable table;
    tw::add_install_commands(table, services);
    const tw::Command* command = table.find(request["command"].get<std::string>());
    if (command == nullptr) {
        return 2;
    }
    std::promise<tw::Answer> answered;
    command->start(tw::Payload(request["args"]), tw::CallContext{"main"},
                   tw::Reply(command->name, [&answered](tw::Answer a) { answered.set_value(a); }));
    const tw::Answer answer = answered.get_future().get();
    runner.join();
    std::printf("%s\n", answer ? answer->dump().c_str() : answer.error().c_str());
    return answer ? 0 : 1;
}
