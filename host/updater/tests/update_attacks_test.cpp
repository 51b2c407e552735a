// A hostile or broken update server on loopback against the real check, download and signature
// verification: every attack leaves Pending as it was before the step it attacked, and nothing
// the attacker served is ever handed to the installer.
#include <gtest/gtest.h>

#include "command/command_table.hpp"
#include "common/base64.hpp"
#include "platform/linux/curl_http_client.hpp"
#include "platform/linux/linux_self_update.hpp"
#include "testing/elf_bytes.hpp"
#include "testing/fake_desktop_services.hpp"
#include "testing/fake_window_system.hpp"
#include "testing/inline_task_runner.hpp"
#include "testing/minisign_cli.hpp"
#include "testing/script_server.hpp"
#include "testing/temp_dir.hpp"
#include "updater/updater_commands.hpp"

namespace tw {
namespace {

// Drives the update commands end to end over HTTP: the fixture signs packages with throwaway
// minisign keys, the scripted server hands out release records and package bytes, and a rig joins
// the platform's check and download to a recorded install. A test scripts the reply first and then
// calls check, download and install in that order, because each command works on what the one
// before left in the pending state. That state is compared as text before and after each hostile
// reply. The server and keys are shared within a test, while each rig starts with nothing pending.
constexpr std::string_view kCheckPath = "/api/launcher/update/linux/0.3.27";
// The most a package download may read: 256 * 1024 * 1024 = 268435456 bytes, the number that
// appears in the expected errors below. It has to change together with those texts.
constexpr std::uint64_t kCap = 256ull * 1024 * 1024;

// The real check and download; the install only records what it was given.
class RecordingInstall final : public SelfUpdatePlatform {
  public:
    // Keeps only a reference, so the wrapped platform must outlive this object; in the rig it is
    // the member declared just before.
    explicit RecordingInstall(SelfUpdatePlatform& real) : real_(real) {}
    std::vector<std::pair<std::string, std::string>> installed;  // version, bytes

    // Passed straight through, as are the check and the download, so whatever those refuse is
    // refused by the platform's own code and not by this double.
    Result<PreparedCheck> prepare_check(const UpdateCheckSettings& s) override {
        return real_.prepare_check(s);
    }
    Result<std::optional<UpdateRecord>> check(const PreparedCheck& c) override {
        return real_.check(c);
    }
    Result<PackageBytes> download(const UpdateRecord& r, const std::string& key) override {
        return real_.download(r, key);
    }
    // Copies the bytes out of the package, so a test can compare them after the package is gone,
    // and answers success without replacing any program. The package is dereferenced unchecked:
    // the caller must not pass null.
    Status install(const UpdateRecord& record, const PackageBytes& package) override {
        installed.emplace_back(record.version, *package);
        return {};
    }

  private:
    SelfUpdatePlatform& real_;
};

// Does nothing because these tests look only at pending state and installed bytes; the notes an
// install leaves are checked in the tests of the commands.
class NoMarker final : public InstallMarker {
  public:
    void write(WindowWord) override {}
    void remove() override {}
};

struct Signed {
    std::string path;       // where the server has the package
    std::string signature;  // as the record carries it
};

// Members are built in the order they stand: the directory comes first because both key pairs are
// written into it. Only the first key is configured in the rigs, so anything signed by the second
// must be refused.
struct Attacks : ::testing::Test {
    testing::TempDir dir;
    testing::ScriptServer server;
    testing::MinisignKeyPair key = testing::make_minisign_key(dir.path(), "update");
    testing::MinisignKeyPair other_key = testing::make_minisign_key(dir.path(), "other");
    std::string package_a = testing::elf_program_bytes("launcher 0.4.0" + std::string(5000, 'a'));
    std::string package_b = testing::elf_program_bytes("launcher 0.5.0" + std::string(5000, 'b'));
    Signed a, b;

    // The package at `path` on the server and its signature file, signed as `options` say.
    std::string publish(const std::string& path, const std::string& bytes,
                        const testing::MinisignKeyPair& by, testing::SignOptions options) {
        // The counter gives each package a file of its own (package0, package1 and so on), so
        // signing one never overwrites another.
        const auto file = dir.path() / ("package" + std::to_string(published_++));
        testing::write_file_bytes(file, bytes);
        server.serve_bytes(path, bytes);
        // The release record carries the whole signature file wrapped in base64 once more, which
        // is why the tests decode it before editing single lines.
        return base64_encode(testing::minisign_signature(by, file, options));
    }
    // The signed trusted comment names the version of each package. The download compares that
    // with the record's version, so these texts must agree with the versions offered later.
    void SetUp() override {
        a = {"/packages/a", publish("/packages/a", package_a, key, {"version:0.4.0", false})};
        b = {"/packages/b", publish("/packages/b", package_b, key, {"version:0.5.0", false})};
    }

    std::string record_json(const std::string& version, const std::string& path,
                            const std::string& signature) const {
        // The address is absolute and points back at the loopback server, so the download goes to
        // the same place as the check and appears in its log.
        const Json entry = {{"url", server.origin() + path}, {"signature", signature}};
        return Json{{"version", version},
                    {"notes", ""},
                    {"pub_date", "2026-12-01T00:00:00Z"},
                    {"platforms", {{"linux-x86_64", entry}}}}
            .dump();
    }
    // Only scripts the reply for the check path; nothing becomes pending until a check is run.
    void offer(const std::string& version, const std::string& path, const std::string& signature) {
        server.script(std::string(kCheckPath),
                      {testing::Answer{200, record_json(version, path, signature)}});
    }

    // One launcher's self-update against the server.
    struct Rig {
        // The order of the members matters: the Linux platform is built from the HTTP client and
        // the process, and the recorder wraps that platform. The command table comes last, since
        // its commands work on the members above it.
        CurlHttpClient http;
        testing::FakeOwnProcess process;
        LinuxSelfUpdate linux_platform;
        RecordingInstall platform{linux_platform};
        Pending pending;
        Games games{std::filesystem::path("/nowhere/installs.json")};
        testing::FakeWindowSystem windows;
        NoMarker marker;
        testing::InlineTaskRunner tasks;
        std::vector<std::string> lines;
        CommandTable table;

        // The line callback captures this object, so a rig must stay at one address after
        // construction. The {{target}} and {{current_version}} placeholders become linux and
        // 0.3.27, giving the check path served above.
        Rig(const std::string& origin, const std::string& key,
            std::chrono::seconds download_timeout)
            : linux_platform(http, process, {"TarnwickLauncher/0.3.27", true, "/nowhere/prog"}) {
            register_updater_commands(
                table, UpdaterServices{platform, pending, games, windows, marker, process, tasks,
                                       UpdaterSettings{origin + "/api/launcher/update/{{target}}/"
                                                                "{{current_version}}",
                                                       key, "0.3.27", download_timeout},
                                       [this](const std::string& line) { lines.push_back(line); }});
        }
        Answer call(std::string_view name, Json args = Json::object()) {
            const Command* command = table.find(name);
            // Commands that are not asynchronous answer directly from their body. The others only
            // queue work, so the task runner is drained before the answer is read.
            if (command->runs != RunsOn::Async) {
                return command->body(Payload(std::move(args)), CallContext{"main"});
            }
            std::optional<Answer> answer;
            // The reply writes into a local variable by reference, so it has to run before this
            // method returns; a command that never replies shows up as the error "no answer".
            command->start(Payload(std::move(args)), CallContext{"main"},
                           Reply(std::string(name), [&](Answer a) { answer = std::move(a); }));
            tasks.run_all();
            return answer.value_or(fail("no answer"));
        }
        Answer check() { return call("update_check", {{"secs", 10}}); }
        Answer download() { return call("update_download"); }
        Answer install() { return call("update_install", {{"manual", true}}); }

        // What Pending holds, as text, so a change of any part shows.
        std::string state() const {
            const auto update = pending.update();
            if (!update) {
                return "nothing";
            }
            const PackageBytes package = pending.package_for(update->serial);
            return update->record.version + " #" + std::to_string(update->serial) + " " +
                   update->record.url +
                   (package ? " with " + std::to_string(package->size()) + " bytes"
                            : " without bytes");
        }
    };
    // Held through a pointer because the commands keep references into the rig, which therefore
    // may not move.
    std::unique_ptr<Rig> rig(std::chrono::seconds download_timeout = std::chrono::seconds(30)) {
        return std::make_unique<Rig>(server.origin(), key.setting(), download_timeout);
    }

  private:
    int published_ = 0;
};

// The control for the other tests: the same packages, keys and server do install when nothing is
// tampered with. The 0.4.0 package is fetched and then superseded, so one install must hand over
// 0.5.0 alone.
TEST_F(Attacks, TheGenuinePackagesInstall) {
    auto r = rig();
    offer("0.4.0", a.path, a.signature);
    ASSERT_EQ(r->check(), Answer(Json("0.4.0")));
    ASSERT_EQ(r->download(), Answer(Json(nullptr)));
    offer("0.5.0", b.path, b.signature);
    ASSERT_EQ(r->check(), Answer(Json("0.5.0")));
    ASSERT_EQ(r->download(), Answer(Json(nullptr)));
    ASSERT_EQ(r->install(), Answer(Json(true)));
    ASSERT_EQ(r->platform.installed.size(), 1u);
    EXPECT_EQ(r->platform.installed[0].first, "0.5.0");
    // Compared as a plain condition, so a mismatch does not print thousands of binary bytes.
    EXPECT_TRUE(r->platform.installed[0].second == package_b);
    const auto requests = server.log_of(b.path);
    // One request shows that the package was fetched once and that the install used the stored
    // bytes instead of fetching again.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("accept"), "application/octet-stream");
    EXPECT_EQ(requests[0].header("user-agent"), "TarnwickLauncher/0.3.27");
    EXPECT_EQ(server.log_of(std::string(kCheckPath)).at(0).header("accept"), "application/json");
}

// The check itself attacked while a genuine 0.5.0 is pending with its package: it stays, and
// it is what gets installed.
TEST_F(Attacks, ChecksThatReplayFreezeOrFloodLeavePendingAlone) {
    auto r = rig();
    offer("0.5.0", b.path, b.signature);
    ASSERT_EQ(r->check(), Answer(Json("0.5.0")));
    ASSERT_EQ(r->download(), Answer(Json(nullptr)));
    const std::string before = r->state();

    struct Case {
        const char* what;
        testing::Answer reply;
        std::string expected;  // the check's answer or its error
    };
    // With no declared length the client cannot refuse up front; it has to count what arrives and
    // stop at its limit for check answers, 65536 bytes.
    testing::Answer endless;
    endless.no_length = true;
    // Successful answers are compared as JSON text, so the version keeps its quotes and "no
    // update" reads null, while errors are compared bare. The replayed record is genuine but lower
    // than 0.5.0, so the pending version is answered. A 204 answers null and still does not clear
    // what is pending.
    const std::vector<Case> cases = {
        {"replay of the older record",
         {200, record_json("0.4.0", a.path, a.signature)},
         "\"0.5.0\""},
        {"freeze: no update", {204}, "null"},
        {"freeze: no update again", {204}, "null"},
        {"a reply with no end", endless, "the answer is larger than 65536 bytes"},
        {"a server error", {503, "busy"}, "Could not fetch a valid release JSON from the remote"},
    };
    // Ten GiB behind the check path, the body for the case whose answer sets none of its own.
    server.serve(std::string(kCheckPath), testing::ServedFile{10ull << 30, 7, ""});
    for (const Case& c : cases) {
        server.script(std::string(kCheckPath), {c.reply});
        const Answer answer = r->check();
        EXPECT_EQ(answer ? answer->dump() : answer.error(), c.expected) << c.what;
        EXPECT_EQ(r->state(), before) << c.what;
    }
    // Index 4 counts all requests to the check path: 0 is the genuine check, 1 the replay, 2 and 3
    // the empty answers, 4 the endless reply. Adding or reordering cases means changing it.
    const auto flood = server.log_of(std::string(kCheckPath)).at(4);
    // Far looser than the 65536 bytes the client accepts, since the server can push data into
    // socket buffers that the client never reads.
    EXPECT_LT(flood.body_sent, 64ull << 20) << "the endless reply was cut off early";

    ASSERT_EQ(r->install(), Answer(Json(true)));
    ASSERT_EQ(r->platform.installed.size(), 1u);
    EXPECT_TRUE(r->platform.installed[0].second == package_b);
}

// The download attacked: a record for 0.5.0 is pending, and every attack leaves it without a
// package, so the install answers that nothing was downloaded.
TEST_F(Attacks, DownloadsThatDoNotVerifyLeaveNothingToInstall) {
    const std::string not_a_program = "#!/bin/sh\necho pwned\n";
    // Properly signed by the update key but with no version in the trusted comment, so only the
    // demand for a version keeps it out.
    const std::string unversioned_a =
        publish("/packages/a-unversioned", package_a, key, {std::nullopt, true});
    const std::string by_other =
        publish("/packages/b-other", package_b, other_key, {"version:0.5.0", false});
    // Signed by the right key for the right version, so the signature checks pass and only the
    // test for a Linux program can refuse it.
    const std::string script =
        publish("/packages/script", not_a_program, key, {"version:0.5.0", false});
    const std::string b_file = *base64_decode(b.signature);
    // Returns line n of the signature file counted from zero: line(1) skips one newline and is the
    // base64 signature. The file must have that many lines, because a failed search plus one wraps
    // to 0 and would return the first line.
    const auto line = [&](int n) {
        std::size_t at = 0;
        for (int i = 0; i < n; ++i) {
            at = b_file.find('\n', at) + 1;
        }
        return b_file.substr(at, b_file.find('\n', at) - at);
    };
    // Another key's signature of B with the update key's id written into it.
    std::string forged;
    {
        const std::string other_file = *base64_decode(by_other);
        // One marks the start of the second line and the other the newline that ends it, so the
        // parts before and after are kept unchanged, that newline included, when the line is
        // swapped.
        const auto first = other_file.find('\n') + 1;
        const auto second = other_file.find('\n', first);
        std::string sig = *base64_decode(other_file.substr(first, second - first));
        const std::string ours = *base64_decode(line(1));
        // A decoded minisign signature starts with two algorithm bytes followed by eight bytes of
        // key id, so bytes 2 to 9 are the id. With the expected id in place the refusal has to
        // come from the signature mathematics, not from comparing ids.
        std::copy(ours.begin() + 2, ours.begin() + 10, sig.begin() + 2);
        forged = base64_encode(other_file.substr(0, first) + base64_encode(sig) +
                               other_file.substr(second));
    }
    std::string edited_comment = b_file;
    // The replaced text is 13 characters long. The edited comment still begins with the right
    // version and the package signature still holds, so only the second signature, which covers
    // the trusted comment, can notice the change.
    edited_comment.replace(edited_comment.find("version:0.5.0"), 13, "version:0.5.0\tok");

    server.serve("/packages/endless", testing::ServedFile{10ull << 30, 3, ""});
    server.serve("/packages/huge", testing::ServedFile{10ull << 30, 4, ""});
    // One MiB sent 1024 bytes every 200 ms takes over 200 seconds, so the two-second limit strikes
    // after roughly 10 KiB.
    server.serve("/packages/slow", testing::ServedFile{1 << 20, 5, ""});
    testing::Answer no_length;
    no_length.no_length = true;
    testing::Answer drip;
    drip.drip_bytes = 1024;
    drip.drip_delay = std::chrono::milliseconds(200);

    struct Case {
        const char* what;
        std::string path;
        std::string signature;
        std::optional<testing::Answer> answer;
        std::string expected;  // part of the error
    };
    // Each case is wrong in a single respect, and the expected text pins which check refuses it.
    // The order of the checks shows too: A's signature over B's package fails as a mismatch
    // although its version is also wrong, so the package signature is judged before the version.
    const std::vector<Case> cases = {
        {"rollback: the older package signed before versions were signed",
         a.path + "-unversioned",
         unversioned_a,
         {},
         "the update signature's trusted comment names no version"},
        {"mix-and-match: B's record, A's package and signature",
         a.path,
         a.signature,
         {},
         "the update signature is for version 0.4.0, not 0.5.0"},
        {"mix-and-match: B's package, A's signature",
         b.path,
         a.signature,
         {},
         "the update package does not match its signature"},
        {"endless data without a length", "/packages/endless", b.signature, no_length,
         "the answer is larger than 268435456 bytes"},
        {"a length of 10 GiB",
         "/packages/huge",
         b.signature,
         {},
         "the answer is larger than 268435456 bytes"},
        {"slow retrieval", "/packages/slow", b.signature, drip, "timed out"},
        {"another key", "/packages/b-other", by_other, {}, "the update signature is by key "},
        {"the right key id on another key",
         "/packages/b-other",
         forged,
         {},
         "the update package does not match its signature"},
        {"cut base64",
         b.path,
         b.signature.substr(0, b.signature.size() - 6),
         {},
         "the update signature does not read: not base64"},
        {"missing lines",
         b.path,
         base64_encode(line(0) + "\n" + line(1) + "\n"),
         {},
         "the update signature does not read: not the four lines of a minisign signature"},
        {"an edited trusted comment",
         b.path,
         base64_encode(edited_comment),
         {},
         "the update signature's trusted comment does not match its signature"},
        {"a package that is no program",
         "/packages/script",
         script,
         {},
         "the update package is not a Linux x86-64 program"},
        {"no such package",
         "/packages/missing",
         b.signature,
         {},
         "Download request failed with status: 404"},
    };
    for (const Case& c : cases) {
        // The drip ends at a time-out injected for the test; every other case would end long
        // before the real one.
        const bool dripping = c.answer && c.answer->drip_bytes > 0;
        // A new rig for each case is essential: all offer 0.5.0, and a record of an equal version
        // never replaces the pending one, so a shared rig would keep downloading from the first
        // address. The endless case has to receive 256 MiB before it fails, hence the generous
        // limit.
        auto r = rig(std::chrono::seconds(dripping ? 2 : 120));
        offer("0.5.0", c.path, c.signature);
        ASSERT_EQ(r->check(), Answer(Json("0.5.0"))) << c.what;
        const std::string before = r->state();
        if (c.answer) {
            server.script(c.path, {*c.answer});
        }
        // Drops the requests made so far, so the count below covers this download alone.
        server.clear_log();
        const Answer answer = r->download();
        ASSERT_FALSE(answer) << c.what;
        EXPECT_NE(answer.error().find(c.expected), std::string::npos)
            << c.what << ": " << answer.error();
        // Exactly one line, carrying the same text as the answer.
        EXPECT_EQ(r->lines, std::vector<std::string>{"update download failed: " + answer.error()})
            << c.what;
        EXPECT_EQ(r->state(), before) << c.what;
        EXPECT_EQ(r->install().error(), "update not downloaded") << c.what;
        EXPECT_TRUE(r->platform.installed.empty()) << c.what;
        const auto sent = server.log_of(c.path);
        // A single request means that a refused download is not tried again by itself.
        ASSERT_EQ(sent.size(), 1u) << c.what;
        // The body the server got out stops near the cap: never the whole 10 GiB.
        EXPECT_LT(sent[0].body_sent, kCap + (64ull << 20)) << c.what;
        if (c.path == "/packages/huge") {
            EXPECT_LT(sent[0].body_sent, 64ull << 20) << "a declared length is refused up front";
        }
    }
}

}  // namespace
}  // namespace tw
