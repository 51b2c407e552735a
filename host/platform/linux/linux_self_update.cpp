/*
 * Carries an update from query to restart. The address from prepare_check goes into check, whose
 * record drives download and then install. A package leaves download only after its signature and
 * its ELF form have passed; install repeats just the ELF test, so it must be given bytes that came
 * from download.
 */
#include "platform/linux/linux_self_update.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "platform/linux/elf_program.hpp"
#include "platform/linux/program_replacement.hpp"
#include "platform/minisign.hpp"
#include "platform/update_check.hpp"

namespace tw {
namespace {

constexpr std::string_view kNotAProgram = "the update package is not a Linux x86-64 program";

// Header names compare without regard to case, as HTTP has it. The casts matter because tolower is
// undefined for negative char values.
bool names_header(const HttpHeaders& headers, std::string_view name) {
    return std::ranges::any_of(headers, [&](const auto& header) {
        return std::ranges::equal(header.first, name, [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
        });
    });
}

}  // namespace

Result<PreparedCheck> LinuxSelfUpdate::prepare_check(const UpdateCheckSettings& settings) {
    return prepare_update_check(settings, options_.allow_plain_http);
}

Result<std::optional<UpdateRecord>> LinuxSelfUpdate::check(const PreparedCheck& check) {
    HttpRequest request;
    request.url = check.url;
    request.headers = {{"Accept", "application/json"}};
    request.timeout = check.timeout;
    request.user_agent = options_.user_agent;
    request.max_body_bytes = UPDATE_REPLY_MAX_BYTES;
    request.https_only = !options_.allow_plain_http;
    auto reply = http_.send(request);
    if (!reply) {
        return fail(std::move(reply.error()));
    }
    return read_update_reply(*reply, check);
}

Result<PackageBytes> LinuxSelfUpdate::download(const UpdateRecord& record,
                                               const std::string& public_key) {
    // The key is parsed before the request, so an unreadable key fails without a download.
    const auto key = read_minisign_key(public_key);
    if (!key) {
        return fail(key.error());
    }
    if (!update_address_allowed(record.url, options_.allow_plain_http)) {
        return fail(
            fmt::format("the update package's address is not an https address: {}", record.url));
    }
    HttpRequest request;
    request.url = record.url;
    request.headers = record.headers;
    // An accept header in the record wins, however it is capitalised; the default is added only
    // when there is none.
    if (!names_header(request.headers, "accept")) {
        request.headers.emplace_back("Accept", "application/octet-stream");
    }
    request.timeout = record.download_timeout;
    request.proxy = record.proxy;
    request.user_agent = options_.user_agent;
    request.follow_redirects = true;
    request.https_only = !options_.allow_plain_http;
    request.max_body_bytes = UPDATE_PACKAGE_MAX_BYTES;
    auto reply = http_.send(request);
    if (!reply) {
        return fail(std::move(reply.error()));
    }
    if (reply->status < 200 || reply->status > 299) {
        return fail(fmt::format("Download request failed with status: {}", reply->status));
    }
    const std::string& body = reply->body;
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
    // The signature is checked over the body exactly as received, before the content is examined.
    if (auto verified = verify_minisign(bytes, record.signature, *key, record.version); !verified) {
        return fail(std::move(verified.error()));
    }
    if (!is_x86_64_elf_program(body)) {
        return fail(std::string(kNotAProgram));
    }
    // The move has to come last: body and bytes both refer to the reply's own storage until here.
    return std::make_shared<const std::string>(std::move(reply->body));
}

Status LinuxSelfUpdate::install(const UpdateRecord& record, const PackageBytes& package) {
    if (!package || !is_x86_64_elf_program(*package)) {
        return fail(std::string(kNotAProgram));
    }
    if (options_.program.empty()) {
        return fail("the launcher's own program file is not known");
    }
    // Replacing the file comes before the claim is released, so a failure here leaves the running
    // instance untouched.
    if (auto replaced = replace_program_file(options_.program, *package); !replaced) {
        return replaced;
    }
    std::vector<std::string> args = process_.command_line();
    // start_program gets the program path separately, so the first entry is dropped: {"tw", "--a"}
    // with installer arguments {"--b"} becomes {"--a", "--b"}.
    if (!args.empty()) {
        args.erase(args.begin());
    }
    args.insert(args.end(), record.installer_args.begin(), record.installer_args.end());
    options_.release_instance();
    // When the start fails, this launcher keeps running and needs its claim again; if that fails
    // too, both errors are reported together.
    if (auto started = start_program(options_.program, args); !started) {
        if (auto back = options_.take_back_instance(); !back) {
            return fail(fmt::format("{}; the running launcher could not take back its place: {}",
                                    started.error(), back.error()));
        }
        return started;
    }
    // Reached only once the new program has started; the return serves an exit_launcher that comes
    // back, as the default one does.
    options_.exit_launcher();
    return {};
}

}  // namespace tw
