#pragma once
// Keys and signatures made at test time by the minisign program itself, so the launcher's
// verification is checked against what real signing produces, never against its own output.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/base64.hpp"

namespace tw::testing {

inline std::string read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file_bytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Single quotes for the shell; the tests' own paths and comments hold none.
inline std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

inline void run_or_throw(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1 </dev/null").c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

struct MinisignKeyPair {
    std::filesystem::path public_file;
    std::filesystem::path secret_file;
    // As the launcher's setting holds it: base64 of the public-key file.
    std::string setting() const { return base64_encode(read_file_bytes(public_file)); }
};

// A key pair without a password, in `folder` under `name`.pub and `name`.key.
inline MinisignKeyPair make_minisign_key(const std::filesystem::path& folder,
                                         const std::string& name) {
    MinisignKeyPair pair{folder / (name + ".pub"), folder / (name + ".key")};
    run_or_throw("minisign -G -W -f -p " + quoted(pair.public_file.string()) + " -s " +
                 quoted(pair.secret_file.string()));
    return pair;
}

struct SignOptions {
    std::optional<std::string> trusted_comment;  // minisign's default when none
    bool legacy = false;                         // "Ed" over the file itself, not its digest
};

// The whole signature file of `file`.
inline std::string minisign_signature(const MinisignKeyPair& key, const std::filesystem::path& file,
                                      const SignOptions& options = {}) {
    const std::filesystem::path out = file.string() + ".minisig";
    std::string command = "minisign -S -s " + quoted(key.secret_file.string()) + " -m " +
                          quoted(file.string()) + " -x " + quoted(out.string());
    if (options.legacy) {
        command += " -l";
    }
    if (options.trusted_comment) {
        command += " -t " + quoted(*options.trusted_comment);
    }
    run_or_throw(command);
    std::string signature = read_file_bytes(out);
    std::filesystem::remove(out);
    return signature;
}

// As an update record carries it: base64 of the whole signature file.
inline std::string signed_for_version(const MinisignKeyPair& key, const std::filesystem::path& file,
                                      const std::string& version, bool legacy = false) {
    return base64_encode(minisign_signature(key, file, {"version:" + version, legacy}));
}

}  // namespace tw::testing
