#pragma once
// The web engine's helper processes of this process: a web process per group of pages, and the
// network process that also keeps the pages' storage.

namespace tw {

enum class WebEngineChildren { PageProcesses, All };

// True while a child of this process of that kind runs.
bool web_engine_children_running(WebEngineChildren kind);

}  // namespace tw
