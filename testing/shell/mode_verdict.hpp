#pragma once
// How the self-test's short runs say what they saw, and end: one "selftest: PASS|FAIL" line per
// check, then the process's exit code.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace selftest {

inline bool report(bool ok, const std::string& what, const std::string& detail) {
    std::printf("selftest: %s %s (%s)\n", ok ? "PASS" : "FAIL", what.c_str(), detail.c_str());
    return ok;
}

[[noreturn]] inline void end_with(bool ok) {
    std::fflush(nullptr);
    std::_Exit(ok ? 0 : 1);
}

[[noreturn]] inline void end_run(bool ok, const std::string& what, const std::string& detail) {
    end_with(report(ok, what, detail));
}

}  // namespace selftest
