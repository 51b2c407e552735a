/*
 * Simulates the system's processes so that code which finds, closes and ends them can be tested
 * without real ones. A scan hands out entries, opening an entry gives a handle, and the handle's
 * requests come back to the table, where the process's own settings decide whether it ends. A
 * process is identified by pid and start time together, so an entry or handle goes stale once its
 * process ends or its pid is reused. One mutex guards the records; the helpers that expect it to
 * be held already do not lock it again.
 */
#pragma once
// A process table in memory: processes with chosen programs and behaviour (closing when asked,
// only when ended, never; restarting after their end; another user's), every signal recorded.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_table.hpp"

namespace tw::testing {

struct FakeProcess {
    std::string name;
    std::optional<std::string> path;
    bool other_user = false;        // seen, but no handle is given
    bool closes_on_request = true;  // ends at the polite request
    bool dies_on_terminate = true;
    int restarts = 0;  // after each end a new process of the same program comes up
};

class FakeProcessTable final : public ProcessTable {
  public:
    // Ending a process sets the flag and keeps the record, so its counts can still be read
    // afterwards.
    struct Record {
        FakeProcess spec;
        ProcessEntry entry;
        bool ended = false;
        int close_requests = 0;
        int terminations = 0;
    };

    // The new process's pid.
    std::uint32_t add(FakeProcess spec) {
        std::lock_guard lock(mutex_);
        return add_locked(std::move(spec));
    }
    void end(std::uint32_t pid) {
        std::lock_guard lock(mutex_);
        end_locked(pid);
    }
    // The process at the pid ends and an unrelated one takes its pid (a later start time).
    void reuse_pid(std::uint32_t pid, FakeProcess newcomer) {
        // The old record is copied away before its slot is overwritten, because `old` refers to
        // that slot. The ending is set directly, so no restart follows even if the old process had
        // some left. A pid that was never added makes at() throw.
        std::lock_guard lock(mutex_);
        Record& old = records_.at(pid);
        old.ended = true;
        graveyard_.push_back(old);
        Record fresh{std::move(newcomer), {}, false, 0, 0};
        fresh.entry = ProcessEntry{pid, ++clock_, fresh.spec.name, fresh.spec.path};
        old = std::move(fresh);
    }
    Record record(std::uint32_t pid) const {
        std::lock_guard lock(mutex_);
        return records_.at(pid);
    }
    // Every process ever seen, the ended ones included.
    std::vector<Record> all() const {
        std::lock_guard lock(mutex_);
        // Processes whose pid was reused come first, then the current holder of each pid in pid
        // order, whether running or ended.
        std::vector<Record> out = graveyard_;
        for (const auto& [pid, record] : records_) {
            out.push_back(record);
        }
        return out;
    }
    int scans() const {
        std::lock_guard lock(mutex_);
        return scans_;
    }
    // Runs after each scan has been taken, before the caller looks at it.
    std::function<void(const std::vector<ProcessEntry>&)> after_scan;

    std::vector<ProcessEntry> scan() override {
        std::vector<ProcessEntry> out;
        {
            std::lock_guard lock(mutex_);
            ++scans_;
            // The launcher's own entry heads each scan but has no record, so opening it gives the
            // same answer as a process that is gone.
            out.push_back(ProcessEntry{kOwnPid, 1, "tarnwick-launcher", "/opt/tarnwick/launcher"});
            for (const auto& [pid, record] : records_) {
                if (!record.ended) {
                    out.push_back(record.entry);
                }
            }
        }
        // The hook runs with the mutex released, because it may call add or end, which lock it
        // themselves. The list is already taken, so a process ended here is still returned to the
        // caller, and opening it then reports it gone.
        if (after_scan) {
            after_scan(out);
        }
        return out;
    }
    std::uint32_t own_pid() override { return kOwnPid; }
    ProcessOpening open(const ProcessEntry& entry) override {
        std::lock_guard lock(mutex_);
        const auto it = records_.find(entry.pid);
        // Comparing the start time keeps an entry from an earlier scan from opening the newcomer
        // that took over its pid.
        if (it == records_.end() || it->second.ended ||
            it->second.entry.start_time != entry.start_time) {
            return ProcessOpening{nullptr, true};
        }
        if (it->second.spec.other_user) {
            return ProcessOpening{};
        }
        return ProcessOpening{std::make_unique<Handle>(*this, entry.pid, entry.start_time), false};
    }

    static constexpr std::uint32_t kOwnPid = 4242;

  private:
    // Holds a reference to the table and looks the process up afresh on each call, so the table
    // must outlive its handles.
    class Handle final : public RunningProcess {
      public:
        Handle(FakeProcessTable& table, std::uint32_t pid, std::uint64_t start)
            : table_(table), pid_(pid), start_(start) {}
        bool ended() override {
            std::lock_guard lock(table_.mutex_);
            const Record* r = table_.live(pid_, start_);
            return r == nullptr;
        }
        void request_close() override {
            std::lock_guard lock(table_.mutex_);
            if (Record* r = table_.live(pid_, start_)) {
                // The request is counted even when the process ignores it; one that has already
                // ended counts nothing.
                ++r->close_requests;
                if (r->spec.closes_on_request) {
                    table_.end_locked(pid_);
                }
            }
        }
        void terminate() override {
            std::lock_guard lock(table_.mutex_);
            if (Record* r = table_.live(pid_, start_)) {
                ++r->terminations;
                if (r->spec.dies_on_terminate) {
                    table_.end_locked(pid_);
                }
            }
        }

      private:
        FakeProcessTable& table_;
        std::uint32_t pid_;
        std::uint64_t start_;
    };

    // Call with the mutex held, and drop the pointer before releasing it, since the slot can be
    // overwritten by a pid reuse.
    Record* live(std::uint32_t pid, std::uint64_t start) {
        const auto it = records_.find(pid);
        if (it == records_.end() || it->second.ended || it->second.entry.start_time != start) {
            return nullptr;
        }
        return &it->second;
    }
    std::uint32_t add_locked(FakeProcess spec) {
        // Pids count up from 100 and the clock is raised before use, so the first process gets pid
        // 100 and start time 2, the second 101 and 3. Start time 1 stays with the launcher's own
        // entry.
        const std::uint32_t pid = next_pid_++;
        Record record{std::move(spec), {}, false, 0, 0};
        record.entry = ProcessEntry{pid, ++clock_, record.spec.name, record.spec.path};
        records_.emplace(pid, std::move(record));
        return pid;
    }
    void end_locked(std::uint32_t pid) {
        Record& record = records_.at(pid);
        // Ending a process twice must not bring up a second successor.
        if (record.ended) {
            return;
        }
        record.ended = true;
        if (record.spec.restarts > 0) {
            // The successor works on a copy, so the ended record keeps its own count. With
            // restarts = 2, the successors carry 1 and then 0, and the third ending leaves nothing
            // running. Each successor has a new pid.
            FakeProcess again = record.spec;
            --again.restarts;
            add_locked(std::move(again));
        }
    }

    mutable std::mutex mutex_;
    std::map<std::uint32_t, Record> records_;
    std::vector<Record> graveyard_;
    std::uint32_t next_pid_ = 100;
    std::uint64_t clock_ = 1;
    int scans_ = 0;
};

}  // namespace tw::testing
