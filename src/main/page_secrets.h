// One secret per page load of each window. The bridge injected into the top frame of the page
// carries it in every message; the host drops every message that does not, so a frame of another
// origin inside an application page (which can reach the message handler but not the top frame's
// script) cannot command the host.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace lanternby::host {

class PageSecrets {
 public:
  // The secret the window's first document loads with.
  const std::string& start(const std::string& label);
  // A new document committed in the window: it loaded with the secret handed out last, which is now
  // the one accepted. Returns a fresh secret for the document after it.
  const std::string& committed(const std::string& label);
  // Whether a message from the window's current document carries its secret.
  bool accepts(const std::string& label, std::string_view secret) const;

  std::string currentForTesting(const std::string& label) const;

 private:
  struct Secrets {
    std::string current;  // the document now in the window
    std::string next;     // handed to the document that loads next
  };
  std::map<std::string, Secrets, std::less<>> m_windows;
};

// 32 random bytes from the system's secure source, as 64 hexadecimal digits.
std::string randomSecret();

}  // namespace lanternby::host
