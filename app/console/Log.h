#pragma once

#include "PlatformRules.h"
#include "Report.h"
#include "RunLog.h"

#include <string>
#include <vector>

namespace Console
{
/** Where remove appends its line. */
inline constexpr const char* logPath = Kavrin::RunLog::path;

/** The log's one line for a removal or a refusal: a JSON document ending in a line feed, or ""
    when it cannot be made. `words` are the arguments as given. */
std::string logLine (const Report& report, const std::vector<std::string>& words);

/** Appends one line to the log, as root: every folder on the way is entered without following
    links and must be root's and closed to others, and the file must be a regular file of root's
    that nobody else can write. The lock is the one the window's root text takes
    (RunLog.h). Returns "" or why nothing was written. */
std::string appendToLog (const std::string& line, const Kavrin::PlatformRules& rules);
} // namespace Console
