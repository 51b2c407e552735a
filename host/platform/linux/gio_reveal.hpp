#pragma once
#include <chrono>

#include "platform/reveal.hpp"

namespace tw {

// The file manager's ShowItems over the session bus (org.freedesktop.FileManager1), else the
// desktop's default handler for the folder's file:// address. Never through a shell.
class GioReveal final : public Reveal {
  public:
    explicit GioReveal(std::chrono::milliseconds bus_timeout = std::chrono::seconds(3))
        : timeout_(bus_timeout) {}
    Status reveal(const std::filesystem::path& folder) override;

  private:
    std::chrono::milliseconds timeout_;
};

}  // namespace tw
