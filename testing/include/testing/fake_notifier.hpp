/*
 * Stands in for the desktop's notification service by appending each accepted notification to one
 * list, which a test reads back in the order of the calls.
 */
#pragma once
// Notifications kept in memory as "link|title|body" or "plain|title|body".
#include <string>
#include <vector>

#include "platform/notifier.hpp"

namespace tw::testing {

class FakeNotifier final : public Notifier {
  public:
    std::vector<std::string> shown;
    bool links_fail = false;
    bool plain_fails = false;

    Status show_with_link(const std::string& title, const std::string& body,
                          const std::string& link) override {
        // A refused call returns before anything is recorded, so the list holds successful
        // notifications alone.
        if (links_fail) {
            return fail("server has no actions");
        }
        shown.push_back(link + "|" + title + "|" + body);
        return {};
    }
    Status show_plain(const std::string& title, const std::string& body) override {
        if (plain_fails) {
            return fail("no notification server");
        }
        shown.push_back("plain|" + title + "|" + body);
        return {};
    }
};

}  // namespace tw::testing
