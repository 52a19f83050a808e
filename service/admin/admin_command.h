#pragma once

// `lanternby-service admin --data DIR COMMAND …`: operator changes. Each works on the database
// (so it holds with the service stopped) and then reaches a running service through its
// loopback admin endpoint so it takes effect at once.

namespace lanternby {

// argv[0] is "admin"; returns the process exit status (0 done, 1 failed, 2 usage).
int runAdminCommand(int argc, char** argv);

}  // namespace lanternby
