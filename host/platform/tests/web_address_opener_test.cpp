#include "platform/linux/web_address_opener.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "testing/bare_desktop.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Bounds only a hang: a started program ends within it on any machine.
constexpr auto kHang = 30s;

// Quotes, blanks and a command substitution: read by a shell, this would be several words and
// would run `touch`.
const std::string kAddress = "https://games.example/a b?q='x'&r=\"y\";$(touch pwned)";

// On a desktop without a handler for web addresses, with the fake program as xdg-open when asked.
class NoHandler : public ::testing::Test {
  protected:
    void install_xdg_open(int exit_status) {
        fs::copy_file(TW_FAKE_GAME, desktop_.bin() / "xdg-open");
        fs::permissions(desktop_.bin() / "xdg-open", fs::perms::owner_all);
        desktop_.set("TW_FAKE_GAME_REPORT", report_.string());
        desktop_.set("TW_FAKE_GAME_ACTION", "exit:" + std::to_string(exit_status));
    }

    Status open(const std::string& address) {
        auto failed = late_;
        return open_web_address(address, desktop_.bin().string(),
                                [failed](std::string why) { failed->set_value(std::move(why)); });
    }

    std::optional<std::string> late_failure() {
        auto outcome = late_->get_future();
        if (outcome.wait_for(kHang) != std::future_status::ready) {
            return std::nullopt;
        }
        return outcome.get();
    }

    // What xdg-open was started with, once it has written it down.
    std::optional<nlohmann::json> xdg_open_argv() {
        const auto until = std::chrono::steady_clock::now() + kHang;
        while (!fs::exists(report_)) {
            if (std::chrono::steady_clock::now() > until) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(10ms);
        }
        return nlohmann::json::parse(std::ifstream(report_))["argv"];
    }

    testing::BareDesktop desktop_;
    fs::path report_ = desktop_.scratch() / "xdg-open.json";
    std::shared_ptr<std::promise<std::string>> late_ =
        std::make_shared<std::promise<std::string>>();
};

TEST_F(NoHandler, XdgOpenGetsExactlyTheAddressAsItsOnlyArgument) {
    install_xdg_open(0);
    ASSERT_TRUE(open(kAddress));
    const auto argv = xdg_open_argv();
    ASSERT_TRUE(argv);
    EXPECT_EQ(*argv, nlohmann::json::array({(desktop_.bin() / "xdg-open").string(), kAddress}));
    EXPECT_FALSE(fs::exists(desktop_.bin() / "pwned"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST_F(NoHandler, AnXdgOpenThatFailsIsReportedOnceItEnds) {
    install_xdg_open(3);
    ASSERT_TRUE(open("http://127.0.0.1:47802/oauth/authorize?state=s"));
    EXPECT_EQ(late_failure(), "xdg-open exited with status 3");
    const auto argv = xdg_open_argv();
    ASSERT_TRUE(argv);
    EXPECT_EQ(argv->size(), 2u);
    EXPECT_EQ(argv->back(), "http://127.0.0.1:47802/oauth/authorize?state=s");
}

TEST_F(NoHandler, WithoutXdgOpenTheOpeningFailsAtOnce) {
    const auto opened = open(kAddress);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(),
              "the desktop has no handler for web addresses, and xdg-open was not found");
}

// Nothing but a web address reaches xdg-open, so none can be read as one of its options.
TEST_F(NoHandler, OnlyWebAddressesAreHandedOn) {
    install_xdg_open(0);
    for (const std::string address : {"--help", "-https://games.example/", "file:///etc/passwd",
                                      "javascript:alert(1)", " https://games.example/", ""}) {
        const auto opened = open(address);
        ASSERT_FALSE(opened) << address;
        EXPECT_EQ(opened.error(), "only web addresses can be opened: " + address);
    }
    EXPECT_FALSE(fs::exists(report_));
}

}  // namespace
}  // namespace tw
