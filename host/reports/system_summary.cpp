/*
 * Builds the machine description from what a SystemSummarySource reads and publishes it for the
 * reports. The part functions give nothing when their source cannot be read, and
 * build_system_summary joins the rest in a fixed order: system, memory, processor, displays.
 * start_system_info_thread runs collect_system_info on a detached thread, which sets
 * SYSTEM_SUMMARY and only then rearms the signal reports, since their text is made from the state
 * at that moment.
 */
#include "reports/system_summary.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "common/thread_name.hpp"
#include "reports/reports_state.hpp"
#include "reports/signal_reports.hpp"
#include "reports/text_cut.hpp"

namespace tw::reports {
namespace {

// One value of an os-release text: KEY=value, the value optionally quoted, backslash escapes
// inside double quotes.
std::optional<std::string> os_release_value(const std::string& text, std::string_view key) {
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
        // Requiring '=' right after the key keeps VERSION from matching a VERSION_ID line, and
        // comparing from the line's start keeps NAME from matching PRETTY_NAME.
        if (line.size() <= key.size() || line.substr(0, key.size()) != key ||
            line[key.size()] != '=') {
            continue;
        }
        std::string_view raw = line.substr(key.size() + 1);
        while (!raw.empty() && (raw.back() == '\r' || raw.back() == ' ' || raw.back() == '\t')) {
            raw.remove_suffix(1);
        }
        // At least two characters are needed, so that a lone quote is not taken as both ends.
        if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') &&
            raw.back() == raw.front()) {
            const char quote = raw.front();
            raw = raw.substr(1, raw.size() - 2);
            std::string value;
            for (std::size_t i = 0; i < raw.size(); ++i) {
                // An escape drops the backslash and keeps the next character, so "My \"OS\"" gives
                // My "OS". A backslash in last place stays, and so do those inside single quotes.
                if (quote == '"' && raw[i] == '\\' && i + 1 < raw.size()) {
                    ++i;
                }
                value.push_back(raw[i]);
            }
            return value;
        }
        return std::string(raw);
    }
    return std::nullopt;
}

// Two blanks become one, in one pass from the left.
std::string collapse_double_blanks(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Three blanks become two, because the pair is passed over before the third is looked at.
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') {
            out.push_back(' ');
            ++i;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

std::optional<std::string> os_part(SystemSummarySource& source) {
    const auto release = source.os_release();
    if (!release) {
        return std::nullopt;
    }
    const std::string name = os_release_value(*release, "NAME").value_or("Linux");
    const std::string version = os_release_value(*release, "VERSION_ID").value_or("");
    const std::string kernel = source.kernel_release().value_or("");
    // Without a version the format leaves two blanks in a row between the name and "build", which
    // the collapse closes.
    return collapse_double_blanks(fmt::format("{} {} build {}", name, version, kernel));
}

std::optional<std::string> memory_part(SystemSummarySource& source) {
    const auto total = source.total_memory_bytes();
    if (!total) {
        return std::nullopt;
    }
    constexpr std::uint64_t kGiB = 1ULL << 30;
    // Rounds to the nearest GiB from the remainder, with no addition to the total that could
    // overflow: 15.6 GiB gives 15 plus 1, while 15.4 GiB stays 15.
    const std::uint64_t rounded = *total / kGiB + (*total % kGiB >= kGiB / 2 ? 1 : 0);
    return fmt::format("{} GB RAM", rounded);
}

std::optional<std::string> processor_part(SystemSummarySource& source) {
    const auto info = source.cpu_info();
    if (!info) {
        return std::nullopt;
    }
    std::string_view rest = *info;
    while (!rest.empty()) {
        const auto lf = rest.find('\n');
        const std::string_view line = rest.substr(0, lf);
        rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
        const auto colon = line.find(':');
        // The first match ends the search, so a text that repeats the line for several cores still
        // gives one name.
        if (colon != std::string_view::npos && trimmed(line.substr(0, colon)) == "model name") {
            return trimmed(line.substr(colon + 1));
        }
    }
    return std::nullopt;
}

// "card" followed by digits only: the devices themselves, not their connectors.
std::optional<unsigned long> card_number(const std::string& entry) {
    // At most eight digits pass, so stoul below cannot overflow. "card0-DP-1" fits the length but
    // fails the digit check on its dash.
    if (entry.size() <= 4 || entry.size() > 12 || entry.rfind("card", 0) != 0) {
        return std::nullopt;
    }
    const std::string digits = entry.substr(4);
    if (!std::all_of(digits.begin(), digits.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return std::nullopt;
    }
    return std::stoul(digits);
}

std::vector<std::string> display_parts(SystemSummarySource& source) {
    std::vector<std::string> parts;
    const auto entries = source.display_entries();
    if (!entries) {
        return parts;
    }
    std::vector<std::pair<unsigned long, std::string>> cards;
    for (const auto& entry : *entries) {
        if (const auto number = card_number(entry)) {
            cards.emplace_back(*number, entry);
        }
    }
    // Sorts by number, so card2 comes before card10, which text order would reverse.
    std::sort(cards.begin(), cards.end());
    for (const auto& [number, entry] : cards) {
        const auto description = source.display_description(entry);
        // The firmware's generic frame buffer stands in until a real driver takes over.
        if (!description || description->find("simpledrm") != std::string::npos ||
            std::find(parts.begin(), parts.end(), *description) != parts.end()) {
            continue;
        }
        parts.push_back(*description);
    }
    return parts;
}

}  // namespace

std::string build_system_summary(SystemSummarySource& source) {
    std::vector<std::string> parts;
    // part is a copy because the elements of an initializer list are const; the move below empties
    // only that copy.
    for (auto part : {os_part(source), memory_part(source), processor_part(source)}) {
        if (part) {
            parts.push_back(std::move(*part));
        }
    }
    for (auto& part : display_parts(source)) {
        parts.push_back(std::move(part));
    }
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        joined += (i == 0 ? "" : ", ") + parts[i];
    }
    return first_chars(joined, 1000);
}

void collect_system_info() {
    std::string summary;
    try {
        const auto source = make_system_summary_source();
        summary = build_system_summary(*source);
    } catch (...) {
        // Whatever failed only costs its part; the summary is still set.
    }
    // An exception above leaves the empty string here, and SetOnce then keeps that for the rest of
    // the process.
    SYSTEM_SUMMARY.set(std::move(summary));
    rearm_signal_reports();
}

bool start_system_info_thread() {
    try {
        std::thread([] {
            set_current_thread_name("system-info");
            collect_system_info();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace tw::reports
