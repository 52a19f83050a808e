#pragma once

// The operators' side of reports: `admin reports [--all]` lists them, `admin resolve-report ID
// [--note TEXT]` closes one. They work on the database alone.

#include <string>
#include <vector>

namespace lanternby {

class Database;

bool isReportCommand(const std::string& command);
// words[0] is the command. Returns the process's exit status (2 for a usage error).
int runReportCommand(const std::vector<std::string>& words, Database&);

}  // namespace lanternby
