// The check's address and the reading of the games server's reply.
#include "platform/update_check.hpp"

#include <gtest/gtest.h>

#include "platform/linux/elf_program.hpp"
#include "testing/elf_bytes.hpp"

namespace tw {
namespace {

// The key every case starts from; prepare_update_check() reads it before anything else, so the
// other refusals can show only while it reads well.
const std::string kKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQjM0QzlBOEQ1RTJGNzEwMQpSV1FCY1M5ZWpacE1z"
    "K0ZLeUx1U3ZJNU5IWG9QT3RrR0lOS1dSQ3h0ZmRVM1NwdmhoSGwzd2w1Rwo=";

// Builds settings that differ per case only in endpoint and version. The default version 0.3.27 is
// the running version that all the reply cases below are compared with.
UpdateCheckSettings settings(std::string endpoint, std::string version = "0.3.27") {
    return {std::move(endpoint), kKey, std::move(version), std::chrono::seconds(4), {"--updated"}};
}

TEST(UpdateCheck, PreparedAddressAndRefusals) {
    // Both placeholders are filled: {{target}} becomes linux and {{current_version}} becomes
    // 0.3.27. The timeout and installer arguments must come through unchanged.
    const auto prepared = prepare_update_check(
        settings("https://games.example/api/launcher/update/{{target}}/{{current_version}}"),
        false);
    ASSERT_TRUE(prepared) << prepared.error();
    EXPECT_EQ(prepared->url, "https://games.example/api/launcher/update/linux/0.3.27");
    EXPECT_EQ(prepared->timeout, std::chrono::seconds(4));
    EXPECT_EQ(prepared->installer_args, std::vector<std::string>{"--updated"});

    struct Case {
        UpdateCheckSettings settings;
        bool allow_plain_http;
        std::string expected;
    };
    // Only the key is replaced, so this case can fail for no other reason: its endpoint and
    // version are ones that pass.
    auto bad_key = settings("https://g.example/{{target}}");
    bad_key.public_key = "c2hvcnQ=";
    // The plain http address passes only because its case allows it, while file: is refused even
    // with that permission. The expected messages quote the address after the placeholders are
    // filled, which pins the order of filling first and checking second.
    const std::vector<Case> cases = {
        {settings("http://127.0.0.1:47801/u/{{target}}/{{current_version}}"), true, "ok"},
        {settings("http://games.example/u/{{target}}/{{current_version}}"), false,
         "the update endpoint is not an https address: http://games.example/u/linux/0.3.27"},
        {settings("file:///etc/{{target}}"), true,
         "the update endpoint is not an https address: file:///etc/linux"},
        {settings("https://g.example/{{target}}", "0.3"), false,
         "the running version 0.3 is not a semantic version"},
        {bad_key, false, "the update key does not read: not a comment line and a key line"},
    };
    for (const Case& c : cases) {
        const auto result = prepare_update_check(c.settings, c.allow_plain_http);
        // The word ok stands for success, so one string comparison covers both outcomes and a
        // failure prints the message that came instead.
        EXPECT_EQ(result ? "ok" : result.error(), c.expected) << c.settings.endpoint;
    }
}

TEST(UpdateCheck, RepliesAsTheServerMaySendThem) {
    // The reply is judged against this check alone, with no request sent. Its dereference relies
    // on these settings being accepted, which the test above covers.
    const PreparedCheck check =
        *prepare_update_check(settings("https://g.example/{{target}}"), false);
    // Members without surrounding braces, so a case can splice them into the top level of the
    // reply, into an entry under platforms, or both.
    const std::string entry = R"("url":"https://g.example/p/0.4.0","signature":"c2ln")";
    struct Case {
        const char* what;
        long status;
        std::string body;
        std::string expected;  // "none", the record's url, or the error
    };
    // The version cases follow semantic precedence. 0.3.9 is older than 0.3.27 because 9 and 27
    // compare as numbers, though as text it would sort later. 0.3.27-rc.1 comes before 0.3.27, and
    // 0.3.27+5 equals it because build data does not count, so neither is offered; 0.3.28-rc.1 is
    // newer and is. Where platforms is present, a url at the top level never stands in for one
    // missing from our entry.
    const std::vector<Case> cases = {
        {"no update", 204, "", "none"},
        {"the package beside the version", 200, R"({"version":"0.4.0",)" + entry + "}",
         "https://g.example/p/0.4.0"},
        {"our platform's entry wins", 200,
         R"({"version":"0.4.0","url":"https://g.example/other","signature":"eA==","platforms":{"windows-x86_64":{"url":"https://g.example/win","signature":"eA=="},"linux-x86_64":{"url":"https://g.example/linux","signature":"eA=="}}})",
         "https://g.example/linux"},
        {"platforms without ours", 200,
         R"({"version":"0.4.0",)" + entry + R"(,"platforms":{"windows-x86_64":{)" + entry + "}}}",
         "the update has no package for linux-x86_64"},
        {"any 2xx status", 203, R"({"version":"0.4.0",)" + entry + "}",
         "https://g.example/p/0.4.0"},
        {"a server error", 500, "{}", "Could not fetch a valid release JSON from the remote"},
        {"not found", 404, "", "Could not fetch a valid release JSON from the remote"},
        {"a redirect left unfollowed", 302, "",
         "Could not fetch a valid release JSON from the remote"},
        {"not JSON", 200, "<html>", "Could not fetch a valid release JSON from the remote"},
        {"not an object", 200, "[]", "Could not fetch a valid release JSON from the remote"},
        {"no version", 200, "{" + entry + "}",
         "Could not fetch a valid release JSON from the remote"},
        {"a version that is no text", 200, R"({"version":4,)" + entry + "}",
         "Could not fetch a valid release JSON from the remote"},
        {"a version that is no semantic version", 200, R"({"version":"v0.4.0",)" + entry + "}",
         "the update's version v0.4.0 is not a semantic version"},
        {"the running version", 200, R"({"version":"0.3.27",)" + entry + "}", "none"},
        {"an older version", 200, R"({"version":"0.3.9",)" + entry + "}", "none"},
        {"a pre-release of the running version", 200, R"({"version":"0.3.27-rc.1",)" + entry + "}",
         "none"},
        {"the running version with a build", 200, R"({"version":"0.3.27+5",)" + entry + "}",
         "none"},
        {"a pre-release of the next", 200, R"({"version":"0.3.28-rc.1",)" + entry + "}",
         "https://g.example/p/0.4.0"},
        {"no url", 200, R"({"version":"0.4.0","signature":"c2ln"})",
         "the `url` field was not set on the updater response"},
        {"no signature", 200, R"({"version":"0.4.0","url":"https://g.example/p"})",
         "the `signature` field was not set on the updater response"},
        {"no url in our entry", 200,
         R"({"version":"0.4.0",)" + entry +
             R"(,"platforms":{"linux-x86_64":{"signature":"eA=="}}})",
         "the `url` field was not set on the updater response"},
        {"JSON nested past the limit", 200, std::string(200, '[') + std::string(200, ']'),
         "Could not fetch a valid release JSON from the remote"},
    };
    for (const Case& c : cases) {
        const auto read = read_update_reply(HttpResponse{c.status, {}, c.body}, check);
        // Three outcomes become one string. The error is tested first, because the optional inside
        // can be looked at only when the read succeeded.
        const std::string got = !read ? read.error() : *read ? (*read)->url : "none";
        EXPECT_EQ(got, c.expected) << c.what;
    }
    // The first dereference opens the result and the second the optional, so this needs a reply
    // that offers a newer version. The record is held by value, since both wrappers are gone at
    // the end of the statement. The extra notes and pub_date members must not disturb the reading.
    const auto record = **read_update_reply(
        HttpResponse{200, {}, R"({"version":"0.4.0",)" + entry + R"(,"notes":"x","pub_date":"y"})"},
        check);
    EXPECT_EQ(record.version, "0.4.0");
    EXPECT_EQ(record.signature, "c2ln");
    EXPECT_EQ(record.installer_args, std::vector<std::string>{"--updated"});
}

TEST(ElfProgram, OnlyX86_64ProgramsPass) {
    // The accepted image from which the later cases are derived, so each refusal can be put down
    // to the one thing changed.
    const std::string good = testing::elf_program_bytes("payload");
    EXPECT_TRUE(is_x86_64_elf_program(good));
    struct Case {
        const char* what;
        std::size_t offset;
        unsigned char value;
    };
    // Each case overwrites one byte of the ELF header: 1 lies in the magic, 4 is the class, 5 the
    // byte order, 16 the low byte of the file type and 18 that of the machine. Types 1 and 4 are
    // object and core files, and machine 183 is AArch64.
    for (const Case& c : std::vector<Case>{{"no ELF magic", 1, 'X'},
                                           {"32-bit", 4, 1},
                                           {"big-endian", 5, 2},
                                           {"an object file", 16, 1},
                                           {"a core file", 16, 4},
                                           {"another machine (AArch64)", 18, 183}}) {
        // A fresh copy for each case, so changes do not add up.
        std::string bytes = good;
        bytes[c.offset] = static_cast<char>(c.value);
        EXPECT_FALSE(is_x86_64_elf_program(bytes)) << c.what;
    }
    std::string no_entry = good;
    // Bytes 24 to 31 hold the 64-bit entry address; with all of them zero the file names no place
    // to start and must be refused.
    std::fill(no_entry.begin() + 24, no_entry.begin() + 32, '\0');
    EXPECT_FALSE(is_x86_64_elf_program(no_entry));
    // A 64-bit ELF header is 64 bytes long, so 63 is the longest input that cannot hold one.
    EXPECT_FALSE(is_x86_64_elf_program(good.substr(0, 63)));
    EXPECT_FALSE(is_x86_64_elf_program("#!/bin/sh\nrm -rf ~\n"));
    EXPECT_FALSE(is_x86_64_elf_program(""));
}

}  // namespace
}  // namespace tw
