#include "app/run.hpp"

#include <cstdio>
#include <optional>

#include "common/panic.hpp"
#include "common/thread_name.hpp"
#include "platform/thread_with_stack.hpp"
#include "webui/app_config.hpp"

namespace tw {

int run(int /*argc*/, char** /*argv*/) {
    set_current_thread_name("main");

    std::optional<AppConfig> config;
    constexpr std::size_t kConfigStack = 8 * 1024 * 1024;
    const auto built = run_on_thread_with_stack("app-config", kConfigStack,
                                                [&] { config = build_app_context(AssetStore::embedded()); });
    if (!built) {
        panic("unable to create thread with 8MiB stack: " + built.error());
    }

    std::fprintf(stderr, "%s %s: the desktop shell is not part of this build yet\n", config->product_name.c_str(),
                 config->version.c_str());
    return 0;
}

}  // namespace tw
