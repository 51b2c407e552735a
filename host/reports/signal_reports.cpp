#include "reports/signal_reports.hpp"

#include <mutex>

#include "platform/whole_file.hpp"
#include "reports/report_id.hpp"
#include "reports/report_json.hpp"
#include "reports/report_queue.hpp"
#include "reports/reports_state.hpp"

namespace tw::reports {
namespace {

constexpr std::string_view kTimeHead = "{\"queuedAt\":";

// Marks the places the fault fills in; each made of a fresh random id, so no field holds one.
struct Marks {
    std::string signal, log, stamp;
};
Marks fresh_marks() {
    return Marks{"@signal-" + uuid_v4() + "@", "@log-" + uuid_v4() + "@",
                 "@stamp-" + uuid_v4() + "@"};
}

// Cuts `text` at `mark`, found after `from`: the part before it into `piece`.
bool cut_at(const std::string& text, const std::string& mark, std::size_t& from,
            std::string& piece) {
    const std::size_t at = text.find(mark, from);
    if (at == std::string::npos)
        return false;
    piece = text.substr(from, at - from);
    from = at + mark.size();
    return true;
}

// The text as a fault would fill it in, read back: the cut must give what read_queued takes.
bool reads_back(const CrashFileText& text, const Report& base) {
    const std::string filled = text.before_time + "1" + text.before_signal + "SIGSEGV" +
                               text.before_log + "a \\\"log\\\"" + text.before_stamp +
                               "1970-01-01T00:00:01Z" + text.tail;
    const auto queued = read_queued(filled);
    return queued && queued->queued_at == 1 && queued->body.crash_id == base.crash_id &&
           queued->body.summary == std::string(SIGNAL_SUMMARY_HEAD) + "SIGSEGV" &&
           queued->body.log == "a \"log\"" && queued->body.occurred_at == "1970-01-01T00:00:01Z";
}

std::mutex arm_mutex;
bool armed = false;  // under arm_mutex
// What the armed text was made of (under arm_mutex): each arm leaves its text for good, so one
// is made only when these changed.
struct ArmedFrom {
    std::string os;
    std::optional<std::string> player_tag;
    bool operator==(const ArmedFrom&) const = default;
};
std::optional<ArmedFrom> armed_from;
// One id per run: a run has at most one fatal signal.
const std::string& run_crash_id() {
    static const std::string id = uuid_v4();
    return id;
}

Status arm_locked() {
    const auto dir = REPORTS_DIR.get();
    if (!dir)
        return fail("no reports folder");
    Report base = new_report(SOURCE_LAUNCHER, KIND_CRASH);
    base.crash_id = run_crash_id();
    const ArmedFrom from{base.os, base.player_tag};
    if (armed_from == from)
        return {};
    auto text = signal_crash_text(base);
    if (!text)
        return fail("the crash file's text could not be prepared");
    CrashFileSpec spec;
    spec.folder = *dir;
    spec.temporary_name = base.crash_id + ".tmp";
    spec.final_name = base.crash_id + ".crash";
    spec.text = std::move(*text);
    spec.enabled = &REPORTS_ENABLED;
    auto done = arm_fatal_signal_reports(std::move(spec));
    if (done)
        armed_from = from;
    return done;
}

}  // namespace

bool is_signal_crash_file_name(const std::filesystem::path& name) {
    if (name.extension() != ".crash")
        return false;
    const std::string stem = name.stem().string();
    return is_report_id(stem);
}

std::optional<CrashFileText> signal_crash_text(const Report& base) {
    const Marks marks = fresh_marks();
    Report report = base;
    report.summary = std::string(SIGNAL_SUMMARY_HEAD) + marks.signal;
    report.log = marks.log;
    report.occurred_at = marks.stamp;
    const std::string whole = write_queued_json(Queued{0, 0, 0, std::move(report)});
    const std::string time_head = std::string(kTimeHead) + "0";
    if (!whole.starts_with(time_head))
        return std::nullopt;
    CrashFileText text;
    text.before_time = std::string(kTimeHead);
    std::size_t from = time_head.size();
    if (!cut_at(whole, marks.signal, from, text.before_signal) ||
        !cut_at(whole, marks.log, from, text.before_log) ||
        !cut_at(whole, marks.stamp, from, text.before_stamp)) {
        return std::nullopt;
    }
    text.tail = whole.substr(from);
    if (!reads_back(text, base))
        return std::nullopt;
    return text;
}

Status arm_signal_reports() {
    std::lock_guard lock(arm_mutex);
    armed = true;
    return arm_locked();
}

void rearm_signal_reports() {
    std::lock_guard lock(arm_mutex);
    if (armed) {
        // Failing here keeps the earlier text, which still reads back.
        (void)arm_locked();
    }
}

int adopt_signal_crash_files(const std::filesystem::path& folder) {
    int kept = 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const auto path = it->path();
        std::error_code type_ec;
        if (!is_signal_crash_file_name(path.filename()) ||
            std::filesystem::symlink_status(path, type_ec).type() !=
                std::filesystem::file_type::regular) {
            continue;
        }
        if (auto bytes = read_whole_file(path); bytes && *bytes) {
            if (auto queued = read_queued(**bytes); queued && queue_report(std::move(queued->body)))
                ++kept;
        }
        std::error_code remove_ec;
        std::filesystem::remove(path, remove_ec);
    }
    return kept;
}

}  // namespace tw::reports
