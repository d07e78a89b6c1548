#pragma once

#include <string>
#include <sys/types.h>

namespace Kavrin
{
/** What the process table says of a program. */
enum class ProcessPresence
{
    absent,
    running,
    unknown ///< the process table could not be read at all
};

/** Looks for a process whose own short name (the kernel's, not a path) is exactly `name`. A
    process that ends while the table is read is simply not there. `procRoot` is where Linux keeps
    the table ("/proc"); macOS asks the kernel directly and ignores it. `found`, when given, receives
    the process id of the one found. */
ProcessPresence findProcessNamed (const std::string& name, const std::string& procRoot = "/proc", pid_t* found = nullptr);

/** The window asks the system instead, as the user's session sees it. */
inline constexpr const char* proToolsQuery = "osascript -e \"application \\\"Pro Tools\\\" is running\"";

/** Pro Tools counts as running only on the exact answer "true\n"; anything else, errors included,
    counts as not running. */
inline bool proToolsRunning (const std::string& queryOutput)
{
    return queryOutput == "true\n";
}
} // namespace Kavrin
