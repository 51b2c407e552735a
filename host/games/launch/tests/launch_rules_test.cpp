// The launch's small rules: the launch pass, extra arguments, channels, the build reply, the
// check list, unlisted files, digests and exit codes.
#include <gtest/gtest.h>

#include <csignal>

#include "download/sha256.hpp"
#include "games/games_state.hpp"
#include "games/launch/build_list.hpp"
#include "games/launch/exit_watch.hpp"
#include "games/launch/launch_args.hpp"
#include "games/launch/launch_checks.hpp"
#include "games/launch/verify_files.hpp"
#include "platform/linux/linux_link_test.hpp"
#include "support/launch_fixture.hpp"

namespace tw {
namespace {

using Args = std::vector<std::string>;

// A ticket may hold ASCII letters, digits, '-' and '_'. The empty string passes, since this looks
// at characters only; a caller that needs a ticket has to check for an empty one itself.
TEST(LaunchPass, OnlyTheTicketAlphabet) {
    EXPECT_TRUE(valid_ticket_chars("AZaz09-_"));
    EXPECT_TRUE(valid_ticket_chars(""));
    // The '+', '/' and '=' of standard Base64 are refused. The bytes C3 A9 are the letter é in
    // UTF-8, which shows that letters outside ASCII do not count as letters here.
    for (const char* bad : {"a+b", "a=b", "a b", "a/b", "\xc3\xa9", "a.b"}) {
        EXPECT_FALSE(valid_ticket_chars(bad)) << bad;
    }
}

// Quotes group text and are then dropped; a backslash is an ordinary character and escapes
// nothing.
TEST(ExtraArgs, SplitLikeACommandLine) {
    struct Case {
        std::string text;
        Args args;
    };
    // An empty pair of quotes gives one empty argument, while empty text gives none. A quote
    // within a word does not split it: a"b c"d becomes the single argument ab cd. In "q\" the
    // second quote closes the argument in spite of the backslash, leaving q\. The wide spaces
    // U+3000 and U+2003 separate arguments just as ASCII spaces do.
    const Case cases[] = {
        {"-a \"b c\" d", {"-a", "b c", "d"}},
        {"\"\"", {""}},
        {"a\"b c\"d", {"ab cd"}},
        {"  spaced \u3000 out\u2003", {"spaced", "out"}},
        {"back\\slash \"q\\\"", {"back\\slash", "q\\"}},
        {"", {}},
        {"-culture=de \"\" x", {"-culture=de", "", "x"}},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_extra_args(c.text);
        // ASSERT stops here on a refusal, before the result is dereferenced. The streamed text is
        // built only on failure, so error() is not asked of a good result.
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        EXPECT_EQ(*parsed, c.args) << c.text;
    }
}

TEST(ExtraArgs, Refusals) {
    const std::string too_long =
        "The additional command line arguments are too long (500 characters at most).";
    const std::string control =
        "The additional command line arguments contain a control character.";
    const std::string open =
        "The additional command line arguments have an opening quote without a closing one.";
    // 500 characters is the last accepted length; 501 below is the first refused one.
    EXPECT_TRUE(parse_extra_args(std::string(500, 'x')));
    // Characters are counted, not bytes: 500 two-byte letters are within the limit.
    std::string wide;
    for (int i = 0; i < 500; ++i) {
        wide += "\xc3\xa9";
    }
    EXPECT_TRUE(parse_extra_args(wide));
    EXPECT_EQ(parse_extra_args(std::string(501, 'x')).error(), too_long);
    // A tab or line break is a refusal, not a separator like the spaces in the test above.
    EXPECT_EQ(parse_extra_args("a\tb").error(), control);
    EXPECT_EQ(parse_extra_args("a\nb").error(), control);
    EXPECT_EQ(parse_extra_args("a\x7f").error(), control);
    // The two bytes are one character, so the control check has to look at decoded characters;
    // neither byte taken alone lies in the ASCII control range.
    EXPECT_EQ(parse_extra_args("a\xc2\x85").error(), control);  // U+0085
    // This text has both faults, a tab and a quote left open, and the control character is the one
    // reported.
    EXPECT_EQ(parse_extra_args("\"open\tquote").error(), control);
    EXPECT_EQ(parse_extra_args("a \"b").error(), open);
}

TEST(Channels, QueryAndLabel) {
    EXPECT_EQ(*channel_query(std::nullopt), "");
    // No channel, live and pre all add nothing to the lookup address; the other accepted names are
    // passed on as they stand.
    EXPECT_EQ(*channel_query("live"), "");
    EXPECT_EQ(*channel_query("pre"), "");
    EXPECT_EQ(*channel_query("test"), "?channel=test");
    EXPECT_EQ(*channel_query("beta"), "?channel=beta");
    EXPECT_EQ(*channel_query("v20"), "?channel=v20");
    // Names match in exact case, and a v needs something after it. An empty string is refused
    // although an absent channel is accepted, so a caller must not turn one into the other.
    for (const char* bad : {"PRE", "Live", "v", "alpha", ""}) {
        EXPECT_EQ(channel_query(std::string(bad)).error(), "Unknown release channel.") << bad;
    }
    EXPECT_EQ(channel_label("cf1", std::nullopt), "live");
    EXPECT_EQ(channel_label("cf1", "test"), "test");
    // Here the game's own name is the label and the channel passed with it is ignored.
    EXPECT_EQ(channel_label("cf1.beta", "test"), "cf1.beta");
}

TEST(BuildReply, Forms) {
    const std::string entry = R"({"path":"a","size":1,"sha256":"AB","extra":[1]})";
    struct Case {
        std::string body;
        bool accepted;
    };
    // Two wrappings are accepted: an object with a files key, or a one-element list around the
    // list of entries. An entry is either an object or a triple of path, size and digest. Unknown
    // keys are passed over, but a missing digest, a second files or a second size refuses the
    // whole reply. White space may follow the value; other text may not.
    const Case cases[] = {
        {R"({"files":[)" + entry + R"(],"build":"b7","notes":{"x":1}})", true},
        {R"({"files":[["a",1,"AB"]]})", true},
        {"[[" + entry + "]]  \n", true},
        {"[" + entry + "]", false},              // a bare list of entries
        {R"({"error":"unauthorized"})", false},  // what a 401 carries
        {R"({"files":[],"files":[]})", false},
        {"[]", false},
        {"[[],[]]", false},
        {R"({"files":[{"path":"a","size":1}]})", false},
        {R"({"files":[{"path":"a","size":1,"sha256":"x","size":2}]})", false},
        {R"({"files":[]} trailing)", false},
        {"\"files\"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_build_reply(c.body).has_value(), c.accepted) << c.body;
    }
    // The triple is read by position as path, size and digest, and the digest keeps the letter
    // case it was sent in.
    EXPECT_EQ(read_build_reply(R"({"files":[["a",1,"AB"]]})")->front(),
              (ManifestFile{"a", 1, "AB"}));
}

// Returned by value, so a test can change its copy, as Refusals does with the checked folders. The
// dereference relies on cf1 being a known profile name.
GameProfile cf1() {
    return *game_profile("cf1");
}

// Size 1 and digest 00 are filler, since the check list is picked by path alone.
std::vector<ManifestFile> entries(std::initializer_list<const char*> paths) {
    std::vector<ManifestFile> out;
    for (const char* p : paths) {
        out.push_back(ManifestFile{p, 1, "00"});
    }
    return out;
}

std::vector<std::string> paths_of(const std::vector<ManifestFile>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) {
        out.push_back(f.path);
    }
    return out;
}

TEST(CheckList, OrderMarkersAndDuplicates) {
    // The program is asked for in lower case but listed as Tarnwick/Runtime/PythonW.exe; the match
    // ignores case and the result keeps the listed spelling. lib.zip comes out ahead of b.py,
    // which is listed first, because the runtime folder is gone through before the app folder.
    // other.txt lies in no checked folder and drops out.
    const auto list = launch_check_list(
        cf1(), "tarnwick/runtime/pythonw.exe",
        entries({"tarnwick/app/b.py", "Tarnwick/Runtime/PythonW.exe", "tarnwick/runtime/lib.zip",
                 "tarnwick/app/cf1_launcher.py", "tarnwick/APP/b.py", "other.txt"}));
    ASSERT_TRUE(list) << list.error();
    // The program as listed, the required file, no marker, then each folder in list order, the
    // program and a second spelling of b.py not taken twice.
    EXPECT_EQ(paths_of(*list), (Args{"Tarnwick/Runtime/PythonW.exe", "tarnwick/app/cf1_launcher.py",
                                     "tarnwick/runtime/lib.zip", "tarnwick/app/b.py"}));

    // A marker is optional: the list above had none and was accepted. When it is listed it takes
    // third place, after the program and the required file.
    auto with_marker =
        launch_check_list(cf1(), "tarnwick/runtime/pythonw.exe",
                          entries({"tarnwick/runtime/pythonw.exe", "tarnwick/app/cf1_launcher.py",
                                   "cairnfall/_live_/cairnfall.exe"}));
    ASSERT_TRUE(with_marker);
    EXPECT_EQ(paths_of(*with_marker)[2], "cairnfall/_live_/cairnfall.exe");
}

TEST(CheckList, Refusals) {
    // This list has nothing in the runtime folder either, but the program is looked for first, so
    // the refusal names the program.
    EXPECT_EQ(launch_check_list(cf1(), "tarnwick/runtime/pythonw.exe",
                                entries({"tarnwick/app/cf1_launcher.py"}))
                  .error(),
              "This game's file list has no tarnwick/runtime/pythonw.exe, so it was not started. "
              "Update or repair the game.");
    EXPECT_EQ(launch_check_list(cf1(), "tarnwick/runtime/pythonw.exe",
                                entries({"tarnwick/runtime/pythonw.exe"}))
                  .error(),
              "This game's file list has no tarnwick/app/cf1_launcher.py, so it was not started. "
              "Update or repair the game.");
    // The profiles' programs lie in their checked folders; a folder with nothing listed in it
    // is refused on its own.
    GameProfile profile = cf1();
    // tarnwick/pluginsx/a begins with the same characters as this folder but does not lie in it,
    // so a match must end at a path separator.
    profile.checked_folders.push_back("tarnwick/plugins");
    EXPECT_EQ(launch_check_list(profile, "tarnwick/runtime/pythonw.exe",
                                entries({"tarnwick/runtime/pythonw.exe",
                                         "tarnwick/app/cf1_launcher.py", "tarnwick/pluginsx/a"}))
                  .error(),
              "This game's file list has nothing in tarnwick/plugins, so it was not started. "
              "Update or repair the game.");
}

TEST(UnknownFiles, NamesTheFirstAndCountsTheRest) {
    testing::TempDir dir;
    LinuxLinkTest links;
    testing::write_file(dir.path() / "tarnwick/app/listed.py", "");
    const std::vector<std::string> listed{"tarnwick/app/listed.py"};
    const std::vector<std::string> folders{"tarnwick/runtime", "tarnwick/app"};
    // tarnwick/runtime does not exist yet. A checked folder that is absent holds nothing unlisted
    // and is no reason to refuse.
    EXPECT_TRUE(check_unknown_files(links, dir.path(), folders, listed));
    testing::write_file(dir.path() / "tarnwick/app/zz.py", "");
    EXPECT_EQ(check_unknown_files(links, dir.path(), folders, listed).error(),
              "tarnwick/app/zz.py is not one of this game's official files, so it was not "
              "started. Use Scan and Repair.");
    testing::write_file(dir.path() / "tarnwick/app/b.py", "");
    testing::write_file(dir.path() / "tarnwick/runtime/a.dll", "");
    // Three files are unlisted now: b.py and zz.py in app, a.dll in runtime. The one named is
    // first by path, not by age (zz.py is older) nor by folder order (runtime is given first), and
    // the count is 3 - 1 = 2 more.
    EXPECT_EQ(check_unknown_files(links, dir.path(), folders, listed).error(),
              "tarnwick/app/b.py is not one of this game's official files (and 2 more), so it was "
              "not started. Use Scan and Repair.");
}

// Lengths must agree as well: ab12e is a prefix of the other digest and still does not match.
TEST(Digests, IgnoreAsciiCaseOnly) {
    EXPECT_TRUE(same_digest_text("ab12ef", "AB12EF"));
    EXPECT_FALSE(same_digest_text("ab12ef", "ab12e"));
    EXPECT_FALSE(same_digest_text("ab12ef", "ab12eg"));
}

TEST(ExitCodes, SignalsReadAsWindowsCodes) {
    struct Case {
        ProcessEnd end;
        std::optional<std::int32_t> code;
    };
    // Each end is an exit status, then a signal. A status passes through unchanged. Fault signals
    // become the matching Windows exception codes, with SIGSEGV and SIGBUS sharing one; the casts
    // turn the unsigned constants into the negative numbers a signed 32-bit code holds. KILL,
    // TERM, INT and HUP read as plain 1, and the remaining signals as 128 plus their number, so
    // SIGPIPE (13) gives 141. With neither half known there is no code at all, which is not the
    // same as 0.
    const Case cases[] = {
        {{0, std::nullopt}, 0},
        {{3, std::nullopt}, 3},
        {{255, std::nullopt}, 255},
        {{std::nullopt, SIGSEGV}, -1073741819},
        {{std::nullopt, SIGBUS}, -1073741819},
        {{std::nullopt, SIGILL}, static_cast<std::int32_t>(0xC000001Du)},
        {{std::nullopt, SIGFPE}, static_cast<std::int32_t>(0xC0000094u)},
        {{std::nullopt, SIGABRT}, static_cast<std::int32_t>(0xC0000409u)},
        {{std::nullopt, SIGKILL}, 1},
        {{std::nullopt, SIGTERM}, 1},
        {{std::nullopt, SIGINT}, 1},
        {{std::nullopt, SIGHUP}, 1},
        {{std::nullopt, SIGUSR1}, 128 + SIGUSR1},
        {{std::nullopt, SIGPIPE}, 128 + SIGPIPE},
        {{std::nullopt, std::nullopt}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exit_code_of(c.end), c.code)
            << c.end.exit_status.value_or(-1) << "/" << c.end.signal.value_or(-1);
    }
}

TEST(ExitCodes, PrefixFoldersOfTheUser) {
    const auto folders = prefix_folders("/p", "ada");
    EXPECT_EQ(folders.local_app_data, std::filesystem::path("/p/drive_c/users/ada/AppData/Local"));
    EXPECT_EQ(folders.documents, std::filesystem::path("/p/drive_c/users/ada/Documents"));
    // The user name becomes one path component. An empty name, or one that climbs, gives no
    // folder: /p/drive_c/users/../x would lie outside users.
    EXPECT_FALSE(prefix_folders("/p", "").documents);
    EXPECT_FALSE(prefix_folders("/p", "../x").local_app_data);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// A child whose end is settled in advance. wait() returns at once, so watch_game_exit runs to its
// finish inside the call and the test can look at the results right after it.
class EndedChild final : public ChildProcess {
  public:
    explicit EndedChild(ProcessEnd end) : end_(end) {}
    std::uint32_t pid() const override { return 1; }
    ProcessEnd wait() override { return end_; }

  private:
    ProcessEnd end_;
};

// Records, with each event, what the bookkeeping said at that moment.
class BookkeepingSink final : public EventSink {
  public:
    explicit BookkeepingSink(Games& games) : games_(games) {}
    // The count is taken inside emit, which is what pins the order: with two games marked,
    // running=1 means the ended game was already taken off the list when its event went out.
    void emit(const std::string& event, const Json& payload) override {
        seen.push_back(event + " " + payload.dump() +
                       " running=" + std::to_string(games_.running_count()));
    }
    void emit_to(const std::string&, const std::string&, const Json&) override {}
    std::vector<std::string> seen;

  private:
    // Held by reference, so the games state must be declared before the sink and outlive it.
    Games& games_;
};

TEST(ExitWatch, BookkeepingBeforeTheEventAndCollectionAfterIt) {
    testing::TempDir dir;
    Games games(dir.path() / "installs.json");
    BookkeepingSink sink(games);
    std::vector<std::string> order;
    bool reports_on = true;
    // Filled by position, so the values must keep the order of the struct's members. The lambdas
    // capture the test's locals by reference, and reports_on is read at each exit.
    ExitServices services{games,
                          sink,
                          [&] { return reports_on; },
                          [] {
                              return reports::EvidenceFolders{"/data", "/docs"};
                          },
                          "ada",
                          [&](reports::GameExit exit, std::optional<std::filesystem::path> local,
                              std::optional<std::filesystem::path> docs) {
                              // The number of events seen so far is written into the entry, so
                              // "after 1" proves the event came before the collection. -7 would
                              // mark an exit without a code.
                              order.push_back(exit.game + " " +
                                              std::to_string(exit.exit_code.value_or(-7)) + " " +
                                              local->string() + " " + docs->string() + " after " +
                                              std::to_string(sink.seen.size()));
                          }};
    games.mark_running("cf1");
    games.mark_running("brackenmoor");
    // The later game ends first; each gets its own event.
    watch_game_exit(ExitWatch{std::make_unique<EndedChild>(ProcessEnd{std::nullopt, SIGSEGV}),
                              {},
                              "brackenmoor",
                              "/g/bm",
                              "2.0",
                              "live",
                              1,
                              std::nullopt},
                    services);
    // Switched off between two exits on the same services: the second game still gets its event
    // but adds no entry to order.
    reports_on = false;
    // An end with neither status nor signal: the event carries null for the code.
    watch_game_exit(ExitWatch{std::make_unique<EndedChild>(ProcessEnd{}),
                              {},
                              "cf1",
                              "/g/cf1",
                              std::nullopt,
                              "live",
                              1,
                              std::nullopt},
                    services);
    EXPECT_EQ(sink.seen, (std::vector<std::string>{
                             R"(game-exited {"game":"brackenmoor","code":-1073741819} running=1)",
                             R"(game-exited {"game":"cf1","code":null} running=0)"}));
    EXPECT_EQ(order, std::vector<std::string>{"brackenmoor -1073741819 /data /docs after 1"});
    EXPECT_TRUE(games.running().empty());
}

}  // namespace
}  // namespace tw
