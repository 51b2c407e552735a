/*
 * Stores reports as one JSON file each in a folder and reads that folder back. A store goes from
 * queue_report through queue_report_with, which checks the switch and takes REPORT_QUEUE_LOCK, to
 * store_locked, which bounds the fields, asks admit, writes the file and trims the oldest entries.
 * The daily counters and recent signatures live in caps.json in the same folder and are read and
 * rewritten under that lock. list_queue serves both the trimming here and the uploader.
 */
#include "reports/report_queue.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "common/clock.hpp"
#include "common/utf8.hpp"
#include "platform/whole_file.hpp"
#include "reports/redaction.hpp"
#include "reports/report_files.hpp"
#include "reports/report_id.hpp"
#include "reports/report_json.hpp"
#include "reports/reports_state.hpp"
#include "reports/text_cut.hpp"

namespace tw::reports {
namespace {

constexpr std::chrono::milliseconds kBoundedLockWait{2000};

// Repairs the encoding before the cut, so that characters are counted on valid UTF-8.
std::string bounded(const std::string& text, std::size_t chars) {
    return first_chars(to_valid_utf8(text), chars);
}

void bound_optional(std::optional<std::string>& text, std::size_t chars) {
    if (text) {
        *text = bounded(*text, chars);
    }
}

// A caps file that is missing, unreadable or not parsable gives fresh counters, so a damaged file
// does not stop reports from being stored.
Caps read_caps_file(const std::filesystem::path& path) {
    const auto bytes = read_whole_file(path);
    if (!bytes || !*bytes) {
        return Caps{};
    }
    auto caps = read_caps(**bytes);
    return caps ? std::move(*caps) : Caps{};
}

// A time in the future counts as age 0: with now 100 and then 130, the plain unsigned difference
// would wrap to a huge age and expire the item at once.
std::uint64_t age_of(std::uint64_t now, std::uint64_t then) {
    return now > then ? now - then : 0;
}

// Answers whether the report passes the caps and, when it does, counts it.
bool admit(Caps& caps, const Report& report, std::uint64_t now) {
    // Whole days since the epoch, so with Unix seconds the counters start again at midnight UTC,
    // whatever the local time zone.
    const std::uint64_t today = now / 86400;
    if (caps.day != today) {
        caps.day = today;
        caps.errors = 0;
        caps.crashes = 0;
    }
    // Runs before the lookup, so an expired signature no longer blocks. One counted at 1000 still
    // refuses its like at 87399 (age 86399) and is dropped at 87400 (age 86400). A refused
    // duplicate does not renew the time.
    std::erase_if(caps.seen,
                  [&](const auto& item) { return age_of(now, item.second) >= SEEN_WINDOW_SECS; });
    const std::string signature = report.source + "|" + report.kind + "|" + report.summary;
    if (caps.seen.contains(signature)) {
        return false;
    }
    // Any kind other than KIND_CRASH counts against the error limit. A report refused here leaves
    // no signature behind, as that is recorded only after the count.
    if (report.kind == KIND_CRASH) {
        if (caps.crashes >= CRASHES_PER_DAY)
            return false;
        ++caps.crashes;
    } else {
        if (caps.errors >= ERRORS_PER_DAY)
            return false;
        ++caps.errors;
    }
    caps.seen[signature] = now;
    return true;
}

void remove_quietly(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

bool store_locked(Report report, const QueueSettings& s) {
    // Has to come first: it settles the summary that admit puts in the signature and the crash_id
    // that names the file.
    bound_report_fields(report, s.user_name);
    std::error_code ec;
    std::filesystem::create_directories(*s.dir, ec);
    if (ec || !std::filesystem::is_directory(*s.dir, ec)) {
        return false;
    }
    const auto caps_path = *s.dir / "caps.json";
    Caps caps = read_caps_file(caps_path);
    if (!admit(caps, report, s.now)) {
        return false;
    }
    // The caps go to disk before the report, so no report is stored uncounted; if the write below
    // fails, its place in the day's count stays used.
    if (!write_file_atomic(caps_path, write_caps_json(caps))) {
        return false;
    }
    const auto file = *s.dir / (report.crash_id + ".json");
    // The two zeros stand for no failed tries and a next_try that is already due.
    if (!write_file_atomic(file, write_queued_json(Queued{s.now, 0, 0, std::move(report)}))) {
        return false;
    }
    const auto entries = list_queue(*s.dir, s.now);
    if (entries.size() > QUEUE_MAX) {
        // The list is sorted oldest first, so the surplus is at its front: with 52 entries,
        // indexes 0 and 1 are removed.
        for (std::size_t i = 0; i < entries.size() - QUEUE_MAX; ++i) {
            remove_quietly(entries[i].path);
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> user_name_from_environment() {
    for (const char* name : {"USERNAME", "USER"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && is_valid_utf8(value)) {
            return std::string(value);
        }
    }
    return std::nullopt;
}

QueueSettings process_queue_settings() {
    return QueueSettings{REPORTS_ENABLED.load(), REPORTS_DIR.get(), now_unix_secs(),
                         user_name_from_environment()};
}

void bound_report_fields(Report& r, const std::optional<std::string>& user_name) {
    // The id becomes the file name, and list_queue passes over names whose stem is not a report
    // id, so an unfit id is replaced instead of stored.
    if (!is_report_id(r.crash_id)) {
        r.crash_id = uuid_v4();
    }
    r.app_version = bounded(r.app_version, 32);
    bound_optional(r.game_version, 128);
    bound_optional(r.channel, 64);
    bound_optional(r.player_tag, 64);
    r.os = bounded(r.os, 1000);
    const std::string headline = trimmed(first_line(to_valid_utf8(r.summary)));
    // Redaction comes before the cut, here and for the log and attachments below: a cut through
    // the user name could leave a part that no longer matches.
    r.summary = first_chars(trimmed(redact_text(headline, user_name)), 500);
    r.log = keep_tail(redact_text(r.log, user_name), LOG_MAX_BYTES);
    if (r.attachments.size() > ATTACHMENTS_MAX) {
        r.attachments.resize(ATTACHMENTS_MAX);
    }
    for (auto& a : r.attachments) {
        a.name = first_chars(redact_text(a.name, user_name), 128);
        a.text = head_cut(redact_text(a.text, user_name), ATTACHMENT_TEXT_MAX_BYTES);
    }
    if (r.last_session) {
        redact_json(*r.last_session, user_name);
        // Measured after redaction, which can change the size. An oversized session is dropped
        // whole, since JSON cut short would no longer parse.
        if (compact_json(*r.last_session).size() > LAST_SESSION_MAX_BYTES) {
            r.last_session.reset();
        }
    }
    r.source = to_valid_utf8(r.source);
    r.kind = to_valid_utf8(r.kind);
    r.occurred_at = to_valid_utf8(r.occurred_at);
}

bool queue_report(Report report) {
    return queue_report_with(std::move(report), process_queue_settings());
}

bool queue_report_with(Report report, const QueueSettings& settings, LockWait wait) {
    if (!settings.enabled || !settings.dir) {
        return false;
    }
    std::unique_lock<QueueLock> lock(REPORT_QUEUE_LOCK, std::defer_lock);
    if (wait == LockWait::Bounded) {
        // A fault raised while this thread stores a report, or while another thread is stuck
        // holding the lock, drops its report instead of waiting for ever.
        if (REPORT_QUEUE_LOCK.held_by_this_thread() || !lock.try_lock_for(kBoundedLockWait)) {
            return false;
        }
    } else {
        lock.lock();
    }
    try {
        return store_locked(std::move(report), settings);
    } catch (...) {
        // Producers never fail visibly: a report that cannot be stored is dropped.
        return false;
    }
}

// The id test sets caps.json apart from the reports beside it; list_queue deletes files that pass
// this test but cannot be read as a queued report.
bool is_queue_file_name(const std::filesystem::path& name) {
    if (name.extension() != ".json") {
        return false;
    }
    const std::string stem = name.stem().string();
    return is_valid_utf8(stem) && is_report_id(stem);
}

bool queue_entry_order(const QueueEntry& a, const QueueEntry& b) {
    if (a.content.queued_at != b.content.queued_at) {
        return a.content.queued_at < b.content.queued_at;
    }
    // Reports queued within the same second are ordered by path, so the order does not depend on
    // how the directory happens to be listed.
    return a.path.compare(b.path) < 0;
}

std::vector<QueueEntry> list_queue(const std::filesystem::path& folder, std::uint64_t now) {
    std::vector<QueueEntry> entries;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    // An error from the iterator ends the walk early, and the entries gathered so far are still
    // sorted and returned.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const auto& path = it->path();
        if (!is_queue_file_name(path.filename())) {
            continue;
        }
        std::error_code type_ec;
        const auto type = std::filesystem::symlink_status(path, type_ec).type();
        if (type_ec || type == std::filesystem::file_type::directory) {
            continue;
        }
        // A link is never read through; like any unreadable queue file it is removed (the link
        // itself, not what it points to).
        std::optional<std::string> bytes;
        if (type == std::filesystem::file_type::regular) {
            if (auto read = read_whole_file(path); read && *read) {
                bytes = std::move(**read);
            }
        }
        Result<Queued> queued = fail("unreadable");
        if (bytes) {
            queued = read_queued(*bytes);
        }
        // An entry exactly 604800 seconds old is still kept. The test for a failed read comes
        // first because queued has no value to look at then.
        if (!queued || age_of(now, queued->queued_at) > QUEUE_MAX_AGE_SECS) {
            remove_quietly(path);
            continue;
        }
        entries.push_back(QueueEntry{path, std::move(*queued)});
    }
    std::sort(entries.begin(), entries.end(), queue_entry_order);
    return entries;
}

}  // namespace tw::reports
