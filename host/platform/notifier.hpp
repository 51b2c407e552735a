#pragma once
// Desktop notifications. The texts arrive ready to show: cut, and with the body escaped for
// servers that render body markup.
#include <string>

#include "common/result.hpp"

namespace tw {

class Notifier {
  public:
    virtual ~Notifier() = default;
    // A notification whose default action opens the link in this launcher. Fails when it cannot
    // be shown that way (no server, or a server without actions).
    virtual Status show_with_link(const std::string& title, const std::string& body,
                                  const std::string& link) = 0;
    // A notification that carries nothing to open.
    virtual Status show_plain(const std::string& title, const std::string& body) = 0;
};

}  // namespace tw
