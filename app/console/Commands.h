#pragma once

#include "Arguments.h"

#include <string>
#include <vector>

namespace Console
{
/** The three commands; each writes its own document or lines and returns the exit code. `words`
    are the arguments as given, for the log. */
int runList (const Arguments& args);
int runPlan (const Arguments& args);
int runRemove (const Arguments& args, const std::vector<std::string>& words);

/** Where remove appends its line. */
inline constexpr const char* logPath = "/Library/Logs/Kavrin-360 Uninstall.log";

/** Appends one line to the log, as root: every folder on the way is entered without following
    links and must be root's and closed to others, and the file must be a regular file of root's
    with one name, that nobody else can write. Returns "" or why nothing was written. */
std::string appendToLog (const std::string& line);
} // namespace Console
