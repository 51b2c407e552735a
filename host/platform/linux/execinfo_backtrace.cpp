/*
 * Writes the calling thread's stack as text, one numbered line for each of up to 128 frames, with
 * C++ names demangled where that works.
 */
#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "platform/backtrace.hpp"

namespace tw {
namespace {

// "module(mangled+0x12) [0x...]" with the symbol demangled when it can be.
std::string readable_frame(const char* raw) {
    std::string text = raw;
    const auto open = text.find('(');
    // Searched from the bracket on, since a module name may hold a plus itself, as in
    // libstdc++.so.6(_Znwm+0x1c).
    const auto plus = text.find('+', open == std::string::npos ? 0 : open);
    // A frame without a symbol, such as app(+0x12), has nothing between the two marks.
    if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) {
        return text;
    }
    const std::string mangled = text.substr(open + 1, plus - open - 1);
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    if (status != 0 || !demangled) {
        return text;
    }
    return text.substr(0, open + 1) + demangled.get() + text.substr(plus);
}

}  // namespace

std::string capture_backtrace() {
    constexpr int kMaxFrames = 128;
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames, count),
                                                         &std::free);
    std::string out;
    for (int i = 0; i < count; ++i) {
        // Without memory for the symbol list the bare addresses are printed.
        const std::string frame =
            symbols ? readable_frame(symbols.get()[i]) : fmt::format("{}", frames[i]);
        out += fmt::format("{:>4}: {}\n", i, frame);
    }
    return out;
}

}  // namespace tw
