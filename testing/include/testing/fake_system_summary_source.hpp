/*
 * Answers each question about the machine straight from a field the test fills in, and a field
 * left unset reads as a source that could not be read.
 */
#pragma once
// A machine description made of plain values: each source is either given or missing.
#include <map>

#include "platform/system_summary_source.hpp"

namespace tw::testing {

class FakeSystemSummarySource final : public SystemSummarySource {
  public:
    std::optional<std::string> release_text;
    std::optional<std::string> kernel;
    std::optional<std::uint64_t> memory;
    std::optional<std::string> cpus;
    // An empty list and an unset one differ: the first is an answer with no displays, the second
    // no answer at all.
    std::optional<std::vector<std::string>> entries;
    std::map<std::string, std::string> descriptions;

    std::optional<std::string> os_release() override { return release_text; }
    std::optional<std::string> kernel_release() override { return kernel; }
    std::optional<std::uint64_t> total_memory_bytes() override { return memory; }
    std::optional<std::string> cpu_info() override { return cpus; }
    std::optional<std::vector<std::string>> display_entries() override { return entries; }
    std::optional<std::string> display_description(const std::string& entry) override {
        // Descriptions are looked up apart from the entries, so a listed display without one
        // yields nullopt.
        const auto it = descriptions.find(entry);
        if (it == descriptions.end())
            return std::nullopt;
        return it->second;
    }
};

}  // namespace tw::testing
