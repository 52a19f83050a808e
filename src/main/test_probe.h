// The desktop test's probe: a script the test injects into both pages and a command through which it
// reports what the page saw, appended as JSON lines to a file. It exists only when both variables are
// set, and gives a page nothing it could not already do:
//   LANTERNBY_TEST_PROBE_SCRIPT  a JavaScript file injected after the bridge, before page scripts
//   LANTERNBY_TEST_PROBE_LOG     the file the reports are appended to
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "host_app.h"

namespace lanternby::host {

struct TestProbe {
  std::string script;
  std::filesystem::path log;
};

// Empty when the variables are not both set; an unreadable script is an error.
Result<std::optional<TestProbe>> testProbeFromEnvironment();

// Registers the command "test_probe": {..} -> null, appending {"window", "wallMs", "report"}.
void installTestProbe(HostApp&, const TestProbe&);

}  // namespace lanternby::host
