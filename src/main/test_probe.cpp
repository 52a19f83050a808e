/*
 * Loads the probe's script into memory from the environment's settings, then registers a command
 * whose handler turns each page report into one JSON line. The log is opened again for each
 * report, in append mode, so earlier lines stay.
 */
#include "test_probe.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace lanternby::host {

Result<std::optional<TestProbe>> testProbeFromEnvironment() {
  const char* script = std::getenv("LANTERNBY_TEST_PROBE_SCRIPT");
  const char* log = std::getenv("LANTERNBY_TEST_PROBE_LOG");
  // Null is tested before the first character is read, and an empty variable counts as unset.
  if (!script || !log || !*script || !*log) return std::optional<TestProbe>();
  std::ifstream stream(script, std::ios::binary);
  if (!stream) return Error{std::string("cannot read the test probe script ") + script};
  TestProbe probe;
  probe.script.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  probe.log = log;
  return std::optional<TestProbe>(std::move(probe));
}

void installTestProbe(HostApp& app, const TestProbe& probe) {
  // The log path is copied into the handler, so the caller's probe need not outlive the
  // registration.
  app.commands().addSync("test_probe", [log = probe.log](const CommandCall& call) -> CommandOutcome {
    JsonValue line = JsonValue::object();
    line["window"] = call.window.label();
    line["wallMs"] =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Invalid UTF-8 in the arguments is replaced while dumping; the default handling would throw.
    line["report"] =
        JsonValue::parse(call.args.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), nullptr, false);
    std::ofstream stream(log, std::ios::app);
    stream << toJsonText(line) << "\n";
    if (!stream) return Error{"cannot write the test probe log"};
    return JsonValue(nullptr);
  });
}

}  // namespace lanternby::host
