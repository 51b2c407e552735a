/*
 * Builds the one-line machine summary from a fake source with chosen contents and compares the
 * text. The fake holds each raw input separately, so a test can remove one and see which part of
 * the line disappears. Rounding of the memory size and the length limit have tests of their own,
 * and a last test reads the real machine.
 */
#include <gtest/gtest.h>

#include "reports/system_summary.hpp"
#include "testing/fake_system_summary_source.hpp"

namespace tw::reports {
namespace {

// The entries are unsorted and mixed with names that are no adapters, such as a connector, a
// render node and cardX. The memory is about 15.88 GiB, which rounds to 16.
testing::FakeSystemSummarySource full_machine() {
    testing::FakeSystemSummarySource s;
    s.release_text =
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian "
        "GNU/Linux\"\nVERSION_ID=\"12\"\n";
    s.kernel = "6.1.0-18-amd64";
    s.memory = 17'054'650'368ULL;
    s.cpus =
        "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t:  Intel(R) Core(TM) i7 "
        "\n\nprocessor\t: 1\n"
        "model name\t: other\n";
    s.entries = std::vector<std::string>{"card1",   "card0-HDMI-A-1", "renderD128", "card0",
                                         "version", "card2",          "card10",     "cardX"};
    s.descriptions = {{"card0", "i915 [8086:9a49]"},
                      {"card1", "simpledrm"},
                      {"card2", "i915 [8086:9a49]"},
                      {"card10", "nvidia [10de:2520]"},
                      {"cardX", "never"}};
    return s;
}

// The name comes from NAME and VERSION_ID, the processor from the first model name, trimmed. card0
// and card2 share a description, so it appears once, and simpledrm is left out.
TEST(SystemSummary, JoinsThePartsInOrder) {
    auto s = full_machine();
    EXPECT_EQ(build_system_summary(s),
              "Debian GNU/Linux 12 build 6.1.0-18-amd64, 16 GB RAM, Intel(R) Core(TM) i7, i915 "
              "[8086:9a49], "
              "nvidia [10de:2520]");
}

TEST(SystemSummary, MissingSourcesDropTheirParts) {
    auto s = full_machine();
    s.release_text = "NAME=Arch\n";  // no version: no double blank
    s.memory = 8'589'934'592ULL;
    s.cpus = "processor: 0\n";
    s.entries.reset();
    EXPECT_EQ(build_system_summary(s), "Arch build 6.1.0-18-amd64, 8 GB RAM");
    s.release_text = "ID=x\n";
    // A missing kernel version leaves its place empty but keeps the word build, and without NAME
    // the system is called Linux. With no sources at all the result is empty.
    s.kernel.reset();
    EXPECT_EQ(build_system_summary(s).substr(0, 17), "Linux build , 8 G");
    testing::FakeSystemSummarySource empty;
    EXPECT_EQ(build_system_summary(empty), "");
}

// Half a GiB is the turning point: 3.5 GiB gives 4, and one byte less gives 3.
TEST(SystemSummary, MemoryRoundsHalvesUp) {
    testing::FakeSystemSummarySource s;
    const std::uint64_t gib = 1ULL << 30;
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {gib / 2 - 1, "0 GB RAM"},
        {gib / 2, "1 GB RAM"},
        {gib * 3 + gib / 2, "4 GB RAM"},
        {gib * 3 + gib / 2 - 1, "3 GB RAM"}};
    for (const auto& [bytes, text] : cases) {
        s.memory = bytes;
        EXPECT_EQ(build_system_summary(s), text) << bytes;
    }
}

// Uncut, the 60 descriptions with their separators come to 1248 characters. The accented letter
// takes two bytes, so a cut by bytes would give a different count.
TEST(SystemSummary, CutAtAThousandCharacters) {
    testing::FakeSystemSummarySource s;
    s.entries = std::vector<std::string>{};
    for (int i = 0; i < 60; ++i) {
        const std::string card = "card" + std::to_string(i);
        s.entries->push_back(card);
        s.descriptions[card] = "adapter \u00e9 number " + std::to_string(i);
    }
    const std::string summary = build_system_summary(s);
    std::size_t chars = 0;
    // Counts characters by skipping UTF-8 continuation bytes, whose top two bits are 10.
    for (unsigned char c : summary)
        chars += (c & 0xC0) != 0x80;
    EXPECT_EQ(chars, 1000u);
}

TEST(SystemSummary, TheMachinesOwnSourcesGiveSomething) {
    auto source = make_system_summary_source();
    const std::string summary = build_system_summary(*source);
    // Only the memory part is checked, because the other parts depend on the machine.
    EXPECT_NE(summary.find(" GB RAM"), std::string::npos) << summary;
    std::printf("system summary: %s\n", summary.c_str());
}

}  // namespace
}  // namespace tw::reports
