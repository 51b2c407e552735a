// Signatures made at test time by the minisign program, prehashed and legacy, checked by the
// launcher's reading of them.
#include "platform/minisign.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "common/base64.hpp"
#include "testing/minisign_cli.hpp"
#include "testing/temp_dir.hpp"

namespace tw {
namespace {

// A view and not a copy: the string must outlive the span.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The key and the package are made anew in the temporary folder for each test. `dir` must stay
// declared before `key` and `file`, which are built from it.
struct Minisign : ::testing::Test {
    testing::TempDir dir;
    testing::MinisignKeyPair key = testing::make_minisign_key(dir.path(), "update");
    // 25 bytes of text and 100000 more, so the package is far longer than one block of a hash.
    std::string message = "the new launcher's bytes\n" + std::string(100000, 'x');
    std::filesystem::path file = dir.path() / "package";

    void SetUp() override { testing::write_file_bytes(file, message); }
    MinisignKey read_key() const {
        auto read = read_minisign_key(key.setting());
        EXPECT_TRUE(read) << read.error();
        return *read;
    }
    // Signs the file on disk and encodes the whole signature file as base64, the one-line form
    // that verify_minisign takes.
    std::string sign(testing::SignOptions options) {
        return base64_encode(testing::minisign_signature(key, file, std::move(options)));
    }
    // By default the signed bytes themselves are checked; `other_message` puts different bytes
    // against the same signature. The result is "ok" or the error's text, so a table can hold
    // both.
    std::string verdict(const std::string& signature, std::string_view version = "0.4.0",
                        const std::string* other_message = nullptr) {
        auto checked = verify_minisign(bytes_of(other_message ? *other_message : message),
                                       signature, read_key(), version);
        return checked ? "ok" : checked.error();
    }
};

TEST_F(Minisign, KeyIdReadsAsMinisignPrintsIt) {
    // minisign prints the id as one hexadecimal number, without leading zeros.
    const std::string pub = testing::read_file_bytes(key.public_file);
    const auto first_line = pub.substr(0, pub.find('\n'));
    // minisign's own comment in the public key file is the yardstick, so the id text must match it
    // digit for digit.
    EXPECT_EQ(first_line,
              "untrusted comment: minisign public key " + key_id_text(read_key().key_id));

    struct Case {
        const char* what;
        std::string key_line;
        const char* id;
    };
    // The id is eight bytes, or sixteen digits with zeros in front. A6926232A0E513 has only
    // fourteen, so two zeros were dropped. An id of nothing but zeros must still print one digit.
    const std::vector<Case> cases = {
        {"the production key", "RWQBcS9ejZpMs+FKyLuSvI5NHXoPOtkGINKWRCxtfdU3SpvhhHl3wl5G",
         "B34C9A8D5E2F7101"},
        // Made by minisign, whose own comment named it A6926232A0E513.
        {"an id that begins with two zero digits",
         "RWQT5aAyYpKmANTaYA7EBO4nbcBeC50kvxLQzkad68LjOE9IvHqlf0gf", "A6926232A0E513"},
        {"an id of only zeros", base64_encode("Ed" + std::string(8, '\0') + std::string(32, 'k')),
         "0"},
    };
    for (const Case& c : cases) {
        const auto read =
            read_minisign_key(base64_encode("untrusted comment: k\n" + c.key_line + "\n"));
        ASSERT_TRUE(read) << c.what << ": " << read.error();
        EXPECT_EQ(key_id_text(read->key_id), c.id) << c.what;
    }
}

TEST_F(Minisign, PrehashedAndLegacySignaturesWithTheirVersion) {
    struct Case {
        const char* what;
        const char* comment;  // minisign's default when null
        bool legacy;
        std::string version;
        std::string expected;
    };
    // The trusted comment is split at tabs, and a field counts only if it begins with "version:".
    // So "x version:0.4.0" is one field without a version. Each version field must match: with
    // 0.4.0 and then 0.3.9, the second one refuses the update. Nothing is trimmed, so a blank at
    // the end makes another version.
    const std::vector<Case> cases = {
        {"prehashed", "version:0.4.0", false, "0.4.0", "ok"},
        {"legacy", "version:0.4.0", true, "0.4.0", "ok"},
        {"among other fields", "timestamp:1797395813\tversion:0.4.0\tfile:package", false, "0.4.0",
         "ok"},
        {"a pre-release with its build", "version:1.0.0-rc.1+7", false, "1.0.0-rc.1+7", "ok"},
        {"another version", "version:0.3.9", false, "0.4.0",
         "the update signature is for version 0.3.9, not 0.4.0"},
        {"a second, other version", "version:0.4.0\tversion:0.3.9", false, "0.4.0",
         "the update signature is for version 0.3.9, not 0.4.0"},
        {"a version field only as part of another", "oldversion:0.4.0\tx version:0.4.0", false,
         "0.4.0", "the update signature's trusted comment names no version"},
        {"the version with a blank after it", "version:0.4.0 ", false, "0.4.0",
         "the update signature is for version 0.4.0 , not 0.4.0"},
        {"minisign's default comment, prehashed", nullptr, false, "0.4.0",
         "the update signature's trusted comment names no version"},
        {"minisign's default comment, legacy", nullptr, true, "0.4.0",
         "the update signature's trusted comment names no version"},
    };
    for (const Case& c : cases) {
        testing::SignOptions options;
        // Left unset for a null comment, so that minisign writes its default one, which has no
        // version field.
        if (c.comment != nullptr) {
            options.trusted_comment = c.comment;
        }
        options.legacy = c.legacy;
        EXPECT_EQ(verdict(sign(options), c.version), c.expected) << c.what;
    }
}

TEST_F(Minisign, OtherBytesOrAnEditedCommentDoNotVerify) {
    // Both kinds of signature are tried, because one signs a hash of the file and the other the
    // file itself.
    for (bool legacy : {false, true}) {
        const std::string signature = sign({"version:0.4.0", legacy});
        std::string other = message;
        // One flipped bit turns the "e" of "new" into "d" and leaves the length as it was.
        other[5] ^= 1;
        EXPECT_EQ(verdict(signature, "0.4.0", &other),
                  "the update package does not match its signature");
        // The signed bytes are all there with one more after them, so a check of the beginning
        // alone would wrongly pass.
        const std::string longer = message + "!";
        EXPECT_EQ(verdict(signature, "0.4.0", &longer),
                  "the update package does not match its signature");
    }
    // The trusted comment changed after signing: the global signature no longer holds.
    std::string file_text = *base64_decode(sign({"version:0.3.0", false}));
    // Both texts are 13 characters long, so the file keeps its shape. The package still matches
    // its own signature; only the global signature, which also covers the trusted comment, can
    // notice the change.
    file_text.replace(file_text.find("version:0.3.0"), 13, "version:0.4.0");
    EXPECT_EQ(verdict(base64_encode(file_text)),
              "the update signature's trusted comment does not match its signature");
}

TEST_F(Minisign, SignatureFilesThatDoNotRead) {
    const std::string good = *base64_decode(sign({"version:0.4.0", false}));
    std::vector<std::string> lines;
    // Splits the file into lines without their ends. It relies on the last line ending in a
    // newline too, since each step begins just after the one it found.
    for (std::size_t at = 0; at < good.size();) {
        const auto end = good.find('\n', at);
        lines.push_back(good.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 4u);
    // Puts a newline after every part, so the four untouched lines give the original file again.
    const auto join = [](const std::vector<std::string>& parts) {
        std::string out;
        for (const auto& p : parts) {
            out += p + "\n";
        }
        return out;
    };
    struct Case {
        const char* what;
        std::string signature;  // the record's text
        std::string expected;
    };
    // The cuts are chosen to fail at different stages. 101 characters are no whole number of
    // base64 groups, while 100 decode to 75 bytes, too few for the four lines. The cut lines keep
    // 96 and 84 characters, which still decode, to 72 and 63 bytes, so it is their length that is
    // refused. CR LF line ends are accepted.
    const std::vector<Case> cases = {
        {"the record's text is the file itself", good,
         "the update signature does not read: not base64"},
        {"cut base64", base64_encode(good).substr(0, 101),
         "the update signature does not read: not base64"},
        {"cut at a whole group", base64_encode(good).substr(0, 100),
         "the update signature does not read: not the four lines of a minisign signature"},
        {"no trusted comment and global signature", base64_encode(join({lines[0], lines[1]})),
         "the update signature does not read: not the four lines of a minisign signature"},
        {"no untrusted comment", base64_encode(join({lines[1], lines[2], lines[3]})),
         "the update signature does not read: not the four lines of a minisign signature"},
        {"a blank line added", base64_encode(good + "\n"),
         "the update signature does not read: not the four lines of a minisign signature"},
        {"lines swapped", base64_encode(join({lines[2], lines[1], lines[0], lines[3]})),
         "the update signature does not read: not the four lines of a minisign signature"},
        {"a cut signature line",
         base64_encode(join({lines[0], lines[1].substr(0, 96), lines[2], lines[3]})),
         "the update signature does not read: a signature line has the wrong length"},
        {"a cut global signature",
         base64_encode(join({lines[0], lines[1], lines[2], lines[3].substr(0, 84)})),
         "the update signature does not read: a signature line has the wrong length"},
        {"CR LF line ends",
         base64_encode(lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n" + lines[3] +
                       "\r\n"),
         "ok"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verdict(c.signature), c.expected) << c.what;
    }
}

// The key id is only a label for a quick and clear refusal; it proves nothing by itself. The first
// half shows the refusal by id, the second that a matching id still leaves the signature to be
// checked.
TEST_F(Minisign, AnotherKeyIsRefusedByIdAndTheRightIdOnAnotherKeyDoesNotVerify) {
    const auto other = testing::make_minisign_key(dir.path(), "other");
    const std::string by_other = testing::minisign_signature(other, file, {"version:0.4.0", false});
    // Read from the other key's own setting, so the expected message names both ids as the
    // launcher prints them.
    const std::string other_id = key_id_text(read_minisign_key(other.setting())->key_id);
    EXPECT_EQ(verdict(base64_encode(by_other)), "the update signature is by key " + other_id +
                                                    ", not by the update key " +
                                                    key_id_text(read_key().key_id));

    // The other key's signature with our key's id written into it.
    const auto first_end = by_other.find('\n');
    const auto second_end = by_other.find('\n', first_end + 1);
    // The second line holds the signature in base64; it is decoded so that single bytes can be
    // changed.
    std::string line = *base64_decode(by_other.substr(first_end + 1, second_end - first_end - 1));
    const auto ours = read_key().key_id;
    // The id follows the two bytes that name the algorithm. It is replaced by one of equal length,
    // so the line still has the right size.
    std::memcpy(line.data() + 2, ours.data(), ours.size());
    // Only the second line changes; the comments and the global signature are put back as they
    // were.
    const std::string forged =
        by_other.substr(0, first_end + 1) + base64_encode(line) + by_other.substr(second_end);
    EXPECT_EQ(verdict(base64_encode(forged)), "the update package does not match its signature");
}

// A setting is a whole public key file in base64: a comment line, then a key line that is base64
// again. The cases fail at the outer encoding, the two lines, the key's length and its algorithm.
TEST(MinisignKey, SettingsThatDoNotRead) {
    const std::string line2 = "RWQBcS9ejZpMs+FKyLuSvI5NHXoPOtkGINKWRCxtfdU3SpvhhHl3wl5G";
    struct Case {
        std::string setting;
        std::string expected;
    };
    // 52 characters of the key line decode to 39 bytes instead of the 42 of two algorithm bytes,
    // eight id bytes and a 32-byte key. The "Xd" case has all 42, so only its first two bytes can
    // be the reason for its refusal.
    const std::vector<Case> cases = {
        {"", "the update key does not read: not a comment line and a key line"},
        {"not base64!", "the update key does not read: not base64"},
        {base64_encode(line2 + "\n"),
         "the update key does not read: not a comment line and a key line"},
        {base64_encode("untrusted comment: k\n" + line2.substr(0, 52) + "\n"),
         "the update key does not read: the key line is not a minisign key"},
        {base64_encode("untrusted comment: k\nRW" + line2.substr(2) + "\n"), "ok"},
        {base64_encode("untrusted comment: k\n" + base64_encode("Xd" + std::string(40, 'k')) +
                       "\n"),
         "the update key does not read: not an Ed25519 key"},
    };
    for (const Case& c : cases) {
        const auto read = read_minisign_key(c.setting);
        EXPECT_EQ(read ? "ok" : read.error(), c.expected) << c.setting;
    }
}

}  // namespace
}  // namespace tw
