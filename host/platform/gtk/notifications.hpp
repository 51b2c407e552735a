#pragma once
// Notifications over org.freedesktop.Notifications through libnotify. Clicking a notification
// with a link (its default action) hands the link to `on_open` on the main thread.
#include <functional>
#include <string>

#include "platform/notifier.hpp"

namespace tw {

class LibnotifyNotifier final : public Notifier {
  public:
    LibnotifyNotifier(std::string app_name, std::function<void(const std::string& link)> on_open);
    ~LibnotifyNotifier() override;

    Status show_with_link(const std::string& title, const std::string& body,
                          const std::string& link) override;
    Status show_plain(const std::string& title, const std::string& body) override;

  private:
    std::string app_name_;
    std::function<void(const std::string&)> on_open_;
};

}  // namespace tw
