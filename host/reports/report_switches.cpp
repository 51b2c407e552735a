/*
 * Carries out the reports switch and turns a failure into an error report. reports_configure keeps
 * the switch in two places, the REPORTS_ENABLED flag and a marker file that exists while reports
 * are off, and empties the queue folder when switching off. report_error builds a report and hands
 * it to queue_report. Both wake the uploader when there may be something new to send.
 */
#include "reports/report_switches.hpp"

#include <fstream>
#include <mutex>

#include "reports/report.hpp"
#include "reports/report_files.hpp"
#include "reports/report_id.hpp"
#include "reports/report_queue.hpp"
#include "reports/reports_state.hpp"
#include "reports/signal_reports.hpp"
#include "reports/text_cut.hpp"

namespace tw::reports {
namespace {

bool is_queue_temporary_name(const std::filesystem::path& name) {
    if (name.extension() != ".tmp") {
        return false;
    }
    const std::string stem = name.stem().string();
    return stem == "caps" || is_report_id(stem);
}

bool is_queue_own_file(const std::filesystem::path& name) {
    return name == "caps.json" || is_queue_file_name(name) || is_queue_temporary_name(name) ||
           is_signal_crash_file_name(name);
}

void write_off_marker(const std::filesystem::path& marker) {
    std::ofstream out(marker, std::ios::binary | std::ios::trunc);
    out << "off";
}

// The first line of the message with content, trimmed; lines end at a line feed.
std::string headline_of(const std::string& message) {
    std::string_view rest = message;
    while (true) {
        const auto lf = rest.find('\n');
        // Without a further line feed lf is npos and substr takes all that remains. For "\n
        // \nDisk full\nat start" the first two lines trim to nothing and "Disk full" is returned;
        // a message of blank lines gives an empty headline.
        const std::string line = trimmed(rest.substr(0, lf));
        if (!line.empty()) {
            return line;
        }
        if (lf == std::string_view::npos) {
            return {};
        }
        rest.remove_prefix(lf + 1);
    }
}

}  // namespace

void purge_queue_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    // symlink_status looks at the path itself, so a link to a directory is turned away here, as is
    // a folder that does not exist.
    if (std::filesystem::symlink_status(folder, ec).type() !=
        std::filesystem::file_type::directory) {
        return;
    }
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const auto& path = it->path();
        if (!is_queue_own_file(path.filename())) {
            continue;
        }
        std::error_code type_ec;
        const auto type = std::filesystem::symlink_status(path, type_ec).type();
        if (type_ec || type == std::filesystem::file_type::directory) {
            continue;
        }
        std::error_code remove_ec;
        std::filesystem::remove(path, remove_ec);
    }
}

void reports_configure(bool enabled, const std::optional<std::string>& player_tag) {
    REPORT_PLAYER_TAG.replace(player_tag ? std::optional<std::string>(first_chars(*player_tag, 64))
                                         : std::nullopt);
    rearm_signal_reports();
    // The flag changes before the purge below takes the lock. The uploader's still_to_send reads
    // the flag under that same lock, so once the purge has run it finds reports off and ends its
    // pass.
    const bool previous = REPORTS_ENABLED.exchange(enabled);
    if (const auto marker = REPORTS_OFF_PATH.get()) {
        if (enabled) {
            std::error_code ec;
            std::filesystem::remove(*marker, ec);
        } else {
            write_off_marker(*marker);
        }
    }
    if (enabled) {
        // Only the change from off to on wakes the uploader; repeating the call with reports
        // already on does not.
        if (!previous) {
            REPORT_UPLOAD_WAKE.notify();
        }
        return;
    }
    if (const auto dir = REPORTS_DIR.get()) {
        std::lock_guard<QueueLock> lock(REPORT_QUEUE_LOCK);
        purge_queue_folder(*dir);
    }
}

void report_error(const std::string& what, const std::string& message,
                  const std::optional<std::string>& stack, const std::optional<std::string>& game) {
    if (!REPORTS_ENABLED.load()) {
        return;
    }
    const std::string what64 = first_chars(trimmed(what), 64);
    Report report = new_report(SOURCE_LAUNCHER, KIND_ERROR);
    // For the name "launch" and the message "\nDisk full" this gives "launch: Disk full". The log
    // below keeps the message in full.
    report.summary = what64 + ": " + headline_of(message);
    if (game) {
        report.channel = first_chars(*game, 64);
    }
    report.log = what64 + "\n" + message + "\n\n" + stack.value_or("");
    // A report refused as a duplicate or over the daily limit adds no file, so it does not wake
    // the uploader.
    if (queue_report(std::move(report))) {
        REPORT_UPLOAD_WAKE.notify();
    }
}

}  // namespace tw::reports
