#pragma once

#include "Arguments.h"
#include "PlatformRules.h"

#include <string>
#include <vector>

namespace Console
{
/** The three commands; each writes its own document or lines and returns the exit code. `words`
    are the arguments as given, for the log. They decide and conduct; Report.h words every line. */
int runList (const Arguments& args, const Kavrin::PlatformRules& rules);
int runPlan (const Arguments& args, const Kavrin::PlatformRules& rules);
int runRemove (const Arguments& args, const std::vector<std::string>& words, const Kavrin::PlatformRules& rules);
} // namespace Console
