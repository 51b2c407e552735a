/*
 * Turns what a finished game session left on disk into at most one report. The game's name picks
 * one of two collectors; both fill a Working from files and folders changed since shortly before
 * the start, and assemble moves it into the report. The summary is set once, by the first source
 * that yields one, so the order of the steps decides which text wins. The background entry points
 * run this on the blocking pool, then queue the result and wake the uploader.
 */
#include "reports/crash_collector.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <re2/re2.h>

#include "common/json_depth.hpp"
#include "common/utf8.hpp"
#include "reports/report_queue.hpp"
#include "reports/reports_state.hpp"
#include "reports/text_cut.hpp"

namespace tw::reports {
namespace {

namespace fs = std::filesystem;
using Kind = EvidenceEntry::Kind;

constexpr std::size_t kCrashFilesMax = 7;
constexpr std::size_t kCrashFileBytes = 262'144;
// Read generously, because the marker may lie far from the end; take_game_log then cuts the text
// to a much smaller window.
constexpr std::size_t kGameLogBytes = 4'194'304;
constexpr std::size_t kBeforeMarker = 131'072;
constexpr std::size_t kAfterMarker = 65'536;
constexpr std::size_t kGameLogTail = 196'608;
// A longer file arrives cut to this size, and a JSON object cut short does not parse, so an
// oversized session is left out.
constexpr std::size_t kLastSessionBytes = 16'385;
// The session sits two levels down in a queue file (the file, its body), whose reader holds the
// whole file to the shared depth limit; a deeper session is left out like an unreadable one.
constexpr std::size_t kLastSessionDepth = kMaxJsonDepth - 2;
constexpr std::size_t kSummaryChars = 500;
constexpr std::size_t kScriptLogTail = 196'608;
constexpr std::size_t kOlderScriptLogTail = 65'536;
constexpr std::size_t kErrorFilesMax = 3;
constexpr std::size_t kErrorFileBytes = 262'144;
constexpr std::size_t kAssertLogTail = 32'768;
constexpr std::uint64_t kSinceMargin = 20'000'000;  // 2 s in 100 ns ticks

// A place on disk: a trusted root and the path below it.
struct Place {
    fs::path root;
    fs::path rel;
    Place operator/(const fs::path& more) const { return Place{root, rel / more}; }
};

// What a collector has gathered so far. Only a crash folder or a readable error file sets
// evidence; logs alone do not, so a clean exit that merely wrote logs gives no report.
struct Working {
    std::string log;
    std::vector<Attachment> attachments;
    std::optional<std::string> summary;
    std::optional<nlohmann::json> last_session;
    bool evidence = false;
};

const RE2& crash_line_pattern() {
    static const RE2 re(
        "(?i)Fatal error|Assertion failed|panicked at|Traceback|Exception|EXCEPTION_|Error:");
    return re;
}

// Changes only A to Z, so the result does not depend on the locale and the bytes of multi-byte
// characters stay as they are.
std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool ends_with(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string exit_text(const GameExit& exit) {
    return exit.exit_code ? "exit code " + std::to_string(*exit.exit_code) : "no exit code";
}

// The lines are views into the given text, which must outlive them. LF and CRLF endings are
// removed. Empty text gives one empty line, and a final line feed adds one: "a\r\nb\n" becomes
// "a", "b" and "".
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto lf = text.find('\n', start);
        std::string_view line =
            text.substr(start, lf == std::string_view::npos ? text.npos : lf - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos)
            break;
        start = lf + 1;
    }
    return lines;
}

std::optional<std::string> first_nonempty_line(std::string_view text) {
    for (const auto line : lines_of(text)) {
        std::string t = trimmed(line);
        if (!t.empty())
            return t;
    }
    return std::nullopt;
}

// The first line with content between the first opening tag and the first closing tag after it.
std::optional<std::string> tagged_excerpt(std::string_view text, std::string_view open,
                                          std::string_view close) {
    const auto begin = text.find(open);
    if (begin == std::string_view::npos)
        return std::nullopt;
    const auto inner = begin + open.size();
    const auto end = text.find(close, inner);
    if (end == std::string_view::npos)
        return std::nullopt;
    const auto line = first_nonempty_line(text.substr(inner, end - inner));
    if (!line)
        return std::nullopt;
    return first_chars(*line, kSummaryChars);
}

// A file whose modification time is unknown counts as outside the session, so callers may read the
// time once this has answered true.
bool in_session(const std::optional<std::uint64_t>& modified, std::uint64_t since) {
    return modified && *modified >= since;
}

// The newest of the given files modified in the session; equal times: the later one.
std::optional<Place> newest_in_session(EvidenceFiles& files, const std::vector<Place>& candidates,
                                       std::uint64_t since) {
    std::optional<Place> best;
    std::uint64_t best_time = 0;
    for (const auto& place : candidates) {
        const auto details = files.details(place.root, place.rel);
        if (!details || details->kind != Kind::File || !in_session(details->modified, since))
            continue;
        if (!best || *details->modified >= best_time) {
            best = place;
            best_time = *details->modified;
        }
    }
    return best;
}

// Only the folder's own time is compared, not the times of the files in it. With equal times the
// folder listed later wins.
std::optional<std::pair<Place, std::uint64_t>> newest_crash_folder(EvidenceFiles& files,
                                                                   const Place& saved,
                                                                   std::uint64_t since) {
    const Place crashes = saved / "Crashes";
    std::optional<std::pair<Place, std::uint64_t>> best;
    for (const auto& entry : files.list(crashes.root, crashes.rel)) {
        if (entry.kind != Kind::Folder || !in_session(entry.modified, since))
            continue;
        if (!best || *entry.modified >= best->second) {
            best = std::make_pair(crashes / entry.name, *entry.modified);
        }
    }
    return best;
}

// The summary comes from the first XML file in name order that has an error message. A file that
// cannot be read is skipped without another taking its place.
void add_crash_folder(EvidenceFiles& files, const Place& folder, Working& w) {
    const std::string folder_name = to_valid_utf8(folder.rel.filename().string());
    std::vector<std::string> names;
    for (const auto& entry : files.list(folder.root, folder.rel)) {
        // A name that is not valid UTF-8 is left out, since the name goes unchanged into the
        // attachment's name.
        if (entry.kind != Kind::File || !is_valid_utf8(entry.name))
            continue;
        const std::string lower = ascii_lower(entry.name);
        for (const auto ext : {".xml", ".runtime-xml", ".log", ".txt", ".json"}) {
            if (ends_with(lower, ext)) {
                names.push_back(entry.name);
                break;
            }
        }
    }
    // Sorted before the cut, so which seven files stay depends on their names and not on the order
    // the folder lists them.
    std::sort(names.begin(), names.end());
    if (names.size() > kCrashFilesMax)
        names.resize(kCrashFilesMax);
    for (const auto& name : names) {
        const std::string lower = ascii_lower(name);
        const Place file = folder / name;
        // A log's newest lines are at its end, so an oversized one keeps its last 262,144 bytes;
        // the other files keep their first.
        const auto bytes = ends_with(lower, ".log")
                               ? files.read_tail(file.root, file.rel, kCrashFileBytes)
                               : files.read_head(file.root, file.rel, kCrashFileBytes);
        if (!bytes)
            continue;
        std::string text = to_valid_utf8(*bytes);
        if (!w.summary && (ends_with(lower, ".runtime-xml") || ends_with(lower, ".xml"))) {
            w.summary = tagged_excerpt(text, "<ErrorMessage>", "</ErrorMessage>");
        }
        w.attachments.push_back(Attachment{"Crashes/" + folder_name + "/" + name, std::move(text)});
    }
}

// The game log's window around its last marker, or its tail; answers the marker line.
std::optional<std::string> take_game_log(const std::string& text, Working& w) {
    // The last place of each marker is found and the greatest wins: with "Assertion failed:" at
    // 500 and "Fatal error:" at 900, the marker is 900.
    std::optional<std::size_t> marker;
    for (const auto m : {"Fatal error:", "=== Critical error ===", "Assertion failed:"}) {
        const auto at = text.rfind(m);
        if (at != std::string::npos && (!marker || at > *marker))
            marker = at;
    }
    if (!marker) {
        w.log = keep_tail(text, kGameLogTail);
        return std::nullopt;
    }
    // Finds the start of the marker's line. For a marker at 0, subtracting 1 would wrap and search
    // the whole text. In "ok\nFatal error: x" the marker is at 3 and the line feed at 2, so the
    // line starts at 3.
    const auto lf = *marker == 0 ? std::string::npos : text.rfind('\n', *marker - 1);
    const std::size_t line_start = lf == std::string::npos ? 0 : lf + 1;
    const std::string line =
        first_chars(trimmed(first_line(std::string_view(text).substr(line_start))), kSummaryChars);
    // Keeps up to 131,072 bytes before the line and 65,536 from its start on: a line starting at
    // 200,000 in a 300,000-byte log gives about 68,928 to 265,536. The start moves forward and the
    // end back to a boundary, so the window never grows past these limits.
    const std::size_t from =
        boundary_at_or_after(text, line_start > kBeforeMarker ? line_start - kBeforeMarker : 0);
    const std::size_t to =
        boundary_at_or_before(text, std::min(text.size(), line_start + kAfterMarker));
    w.log = text.substr(from, to - from);
    return line;
}

std::optional<std::string> first_matching_line(std::string_view log) {
    for (const auto line : lines_of(log)) {
        if (RE2::PartialMatch(re2::StringPiece(line.data(), line.size()), crash_line_pattern())) {
            return first_chars(trimmed(line), kSummaryChars);
        }
    }
    return std::nullopt;
}

std::optional<Working> collect_brackenmoor(EvidenceFiles& files, const GameExit& exit,
                                           const std::optional<fs::path>& local,
                                           std::uint64_t since) {
    // The order matters: where times are equal the later place wins, so the local data folder
    // beats the install folder.
    std::vector<Place> saved{{exit.install_dir, "Brackenmoor/Saved"}, {exit.install_dir, "Saved"}};
    if (local)
        saved.push_back({*local, "Brackenmoor/Saved"});
    Working w;

    std::optional<std::pair<Place, std::uint64_t>> crash;
    for (const auto& folder : saved) {
        auto found = newest_crash_folder(files, folder, since);
        if (found && (!crash || found->second >= crash->second))
            crash = found;
    }
    if (crash) {
        // Finding the folder is enough; it counts as evidence even when none of its files can be
        // read.
        w.evidence = true;
        add_crash_folder(files, crash->first, w);
    }

    // The log and the session are each picked by their own time, so they may come from different
    // places.
    std::vector<Place> logs, sessions;
    for (const auto& folder : saved) {
        logs.push_back(folder / "Logs/Brackenmoor.log");
        sessions.push_back(folder / "LastSession.json");
    }
    std::optional<std::string> marker_line;
    if (const auto log = newest_in_session(files, logs, since)) {
        if (const auto bytes = files.read_tail(log->root, log->rel, kGameLogBytes)) {
            marker_line = take_game_log(to_valid_utf8(*bytes), w);
        }
    }
    if (const auto session = newest_in_session(files, sessions, since)) {
        if (const auto bytes = files.read_head(session->root, session->rel, kLastSessionBytes)) {
            auto parsed = parse_plain_json_within_depth(to_valid_utf8(*bytes), kLastSessionDepth);
            if (parsed)
                w.last_session = std::move(*parsed);
        }
    }

    // The summary falls back step by step: the crash folder's error message, the log's marker
    // line, the first log line that looks like an error, the first line with content, and last a
    // text such as "Brackenmoor stopped (exit code 3)".
    if (!w.summary)
        w.summary = marker_line;
    if (!w.summary && !w.log.empty())
        w.summary = first_matching_line(w.log);
    if (!w.summary) {
        if (const auto line = first_nonempty_line(w.log))
            w.summary = first_chars(*line, kSummaryChars);
    }
    if (!w.summary)
        w.summary = "Brackenmoor stopped (" + exit_text(exit) + ")";
    // Exit code 0 without a crash folder drops everything collected, even a log with a fatal
    // marker. A missing exit code is not a clean exit and still gives a report.
    if (exit.exit_code && *exit.exit_code == 0 && !w.evidence)
        return std::nullopt;
    return w;
}

struct DatedFile {
    Place place;
    std::string name;
    std::string label;
    std::uint64_t modified;
};

void newest_first(std::vector<DatedFile>& files) {
    std::stable_sort(files.begin(), files.end(),
                     [](const auto& a, const auto& b) { return a.modified > b.modified; });
}

void add_launcher_script_logs(EvidenceFiles& files, const GameExit& exit, std::uint64_t since,
                              Working& w) {
    const Place folder{exit.install_dir, "tarnwick/cf1-launcher-data/logs"};
    std::vector<DatedFile> logs;
    for (const auto& entry : files.list(folder.root, folder.rel)) {
        // An empty log, or one of unknown size, is passed over, as it could otherwise take the
        // place of the main log.
        if (entry.kind != Kind::File || fs::path(entry.name).extension() != ".log" ||
            !in_session(entry.modified, since) || !entry.size || *entry.size == 0) {
            continue;
        }
        logs.push_back(DatedFile{folder / entry.name, entry.name, "", *entry.modified});
    }
    newest_first(logs);
    for (std::size_t i = 0; i < logs.size() && i < 3; ++i) {
        const Place& p = logs[i].place;
        // The newest becomes the report's main log and the next two become shorter attachments. If
        // the newest cannot be read, the main log stays empty; the second is not moved up.
        if (i == 0) {
            if (const auto bytes = files.read_tail(p.root, p.rel, kScriptLogTail))
                w.log = to_valid_utf8(*bytes);
        } else if (const auto bytes = files.read_tail(p.root, p.rel, kOlderScriptLogTail)) {
            w.attachments.push_back(Attachment{
                "cf1-launcher-data/logs/" + to_valid_utf8(logs[i].name), to_valid_utf8(*bytes)});
        }
    }
}

void add_error_files(EvidenceFiles& files, const GameExit& exit,
                     const std::optional<fs::path>& documents, std::uint64_t since, Working& w) {
    std::vector<std::pair<Place, std::string>> folders;
    if (documents) {
        folders.push_back({Place{*documents, "Cairnfall/Logs/errors"}, "Cairnfall/Logs/errors"});
        folders.push_back({Place{*documents, "Cairnfall/Logs/Cairnfall/errors"},
                           "Cairnfall/Logs/Cairnfall/errors"});
    }
    folders.push_back(
        {Place{exit.install_dir, "Cairnfall/_live_/Errors"}, "Cairnfall/_live_/Errors"});
    std::vector<DatedFile> errors;
    for (const auto& [folder, label] : folders) {
        for (const auto& entry : files.list(folder.root, folder.rel)) {
            if (entry.kind != Kind::File || !ends_with(ascii_lower(entry.name), ".txt") ||
                !in_session(entry.modified, since)) {
                continue;
            }
            errors.push_back(DatedFile{folder / entry.name, entry.name, label, *entry.modified});
        }
    }
    // Sorted across all folders together, so the limit of three holds for the whole report and not
    // for each folder.
    newest_first(errors);
    for (std::size_t i = 0; i < errors.size() && i < kErrorFilesMax; ++i) {
        const Place& p = errors[i].place;
        const auto bytes = files.read_head(p.root, p.rel, kErrorFileBytes);
        if (!bytes)
            continue;
        // Set only after a successful read, so a listed but unreadable file does not turn a clean
        // exit into a report.
        w.evidence = true;
        std::string text = to_valid_utf8(*bytes);
        if (!w.summary)
            w.summary =
                tagged_excerpt(text, "<GreyfoldError.Summary:>", "<:GreyfoldError.Summary>");
        w.attachments.push_back(
            Attachment{errors[i].label + "/" + to_valid_utf8(errors[i].name), std::move(text)});
    }
}

std::optional<std::string> traceback_summary(std::string_view log) {
    const auto at = log.rfind("Traceback (most recent call last):");
    if (at == std::string_view::npos)
        return std::nullopt;
    const auto lines = lines_of(log.substr(at));
    // Starts after the heading and skips the indented stack lines; the first line at the left edge
    // names the error. A heading, then an indented "File" line, then "KeyError: 'x'" gives
    // "KeyError: 'x'". A log that ends inside the stack gives none.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto line = lines[i];
        if (!line.empty() && (line.front() == '\t' || line.front() == ' '))
            continue;
        std::string t = trimmed(line);
        if (t.empty())
            continue;
        return first_chars(t, kSummaryChars);
    }
    return std::nullopt;
}

std::optional<std::pair<Working, std::string>> collect_cf1(EvidenceFiles& files,
                                                           const GameExit& exit,
                                                           const std::optional<fs::path>& documents,
                                                           std::uint64_t since) {
    Working w;
    add_launcher_script_logs(files, exit, since, w);
    add_error_files(files, exit, documents, since, w);
    if (documents) {
        const Place assert_log{*documents, "Cairnfall/Logs/Assert.log"};
        const auto details = files.details(assert_log.root, assert_log.rel);
        if (details && details->kind == Kind::File && in_session(details->modified, since)) {
            if (const auto bytes =
                    files.read_tail(assert_log.root, assert_log.rel, kAssertLogTail)) {
                w.attachments.push_back(
                    Attachment{"Cairnfall/Logs/Assert.log", to_valid_utf8(*bytes)});
            }
        }
    }
    // An error file's summary takes precedence over the log's last traceback, which is only tried
    // when no error file had one.
    if (!w.summary)
        w.summary = traceback_summary(w.log);
    const auto code = exit.exit_code;
    if (code && *code == 0 && !w.evidence)
        return std::nullopt;
    // Codes 2 to 5 without an error file are reported as an error. Code 1, code 6, a missing code,
    // or an exit with an error file, even with code 0, counts as a crash.
    const bool minor = code && *code >= 2 && *code <= 5 && !w.evidence;
    if (!w.summary)
        w.summary = "Cairnfall 1 stopped (" + exit_text(exit) + ")";
    return std::make_pair(std::move(w), std::string(minor ? KIND_ERROR : KIND_CRASH));
}

Report assemble(std::string_view source, std::string_view kind, const GameExit& exit, Working w) {
    Report report = new_report(source, kind);
    report.exit_code = exit.exit_code;
    report.game_version = exit.game_version;
    report.channel = exit.channel;
    report.summary = w.summary.value_or("");
    report.log = std::move(w.log);
    report.attachments = std::move(w.attachments);
    report.last_session = std::move(w.last_session);
    return report;
}

}  // namespace

std::optional<Report> collect_game_crash(EvidenceFiles& files, const GameExit& exit,
                                         const std::optional<fs::path>& local_app_data,
                                         const std::optional<fs::path>& documents) {
    // Files changed up to 2 s before the recorded start still count. The check keeps a start
    // smaller than the margin from wrapping to a huge value, which would put every file outside
    // the session.
    const std::uint64_t since =
        exit.started >= kSinceMargin ? exit.started - kSinceMargin : exit.started;
    if (exit.game == "brackenmoor") {
        auto w = collect_brackenmoor(files, exit, local_app_data, since);
        if (!w)
            return std::nullopt;
        return assemble("brackenmoor", KIND_CRASH, exit, std::move(*w));
    }
    // The dot is part of the prefix: "cf1.beta" belongs here, while "cf10" does not and gives no
    // report. Both accepted forms are reported with the source "cf1".
    if (exit.game == "cf1" || exit.game.rfind("cf1.", 0) == 0) {
        auto found = collect_cf1(files, exit, documents, since);
        if (!found)
            return std::nullopt;
        return assemble("cf1", found->second, exit, std::move(found->first));
    }
    return std::nullopt;
}

void collect_crash_after_exit(TaskRunner& tasks, GameExit exit,
                              std::optional<fs::path> local_app_data,
                              std::optional<fs::path> documents) {
    collect_crash_after_exit(tasks, std::move(exit), std::move(local_app_data),
                             std::move(documents), CrashCollectionDeps{make_evidence_files()});
}

void collect_crash_after_exit(TaskRunner& tasks, GameExit exit,
                              std::optional<fs::path> local_app_data,
                              std::optional<fs::path> documents, CrashCollectionDeps deps) {
    // No thread waits for the limit: a collection that overruns it finds out when it ends and
    // drops its report, as nobody would take it any more.
    const auto deadline = std::chrono::steady_clock::now() + deps.limit;
    // The task owns all it needs, since the caller goes on without waiting. The deadline was fixed
    // before the task was handed over, so time spent waiting for a free thread counts toward the
    // limit.
    tasks.spawn_blocking([files = std::move(deps.files), exit = std::move(exit),
                          local = std::move(local_app_data), docs = std::move(documents),
                          deadline] {
        std::optional<Report> report;
        try {
            report = collect_game_crash(*files, exit, local, docs);
        } catch (...) {
            // An exception is treated like a session without evidence, so a failed collection ends
            // quietly.
            report.reset();
        }
        if (!report || std::chrono::steady_clock::now() > deadline) {
            return;
        }
        if (queue_report(std::move(*report))) {
            REPORT_UPLOAD_WAKE.notify();
        }
    });
}

}  // namespace tw::reports
