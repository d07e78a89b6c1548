#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Kavrin
{
/** The log both front ends append one line to for each removal, and the lock they take turns
    through. The lock is a folder beside the log: mkdir is atomic on every file system, and a Mac's
    /bin/sh can take it as well as the console program can (macOS has no flock(1)). */
namespace RunLog
{
inline constexpr const char* top = "/"; ///< where the folders below are looked for
inline constexpr const char* library = "Library";
inline constexpr const char* logs = "Logs";
inline constexpr const char* file = "Kavrin-360 Uninstall.log";
inline constexpr const char* path = "/Library/Logs/Kavrin-360 Uninstall.log";
/** Present while a run writes its line. A new name: the console's lock file of earlier releases
    may still lie beside the log, and it is no folder. */
inline constexpr const char* lock = ".Kavrin-360 Uninstall.log.lockdir";
/** Held while a stale lock is taken over: only its holder removes the lock, after finding it
    stale again, so two runs that both found it stale cannot remove the new one. */
inline constexpr const char* takeover = ".Kavrin-360 Uninstall.log.lockdir.takeover";
/** A lock (or takeover) older than this was left by a run that died: the line takes milliseconds. */
inline constexpr int staleAfterSeconds = 60;
/** The lock is tried this many times, every tenth of a second: 2 s in all. */
inline constexpr int tries = 20;
} // namespace RunLog

/** What the window's root text needs to append the run's line itself: the window's one privileged
    call ends before the window checks the disk, and a second call would ask for the password again.
    So the line says what root's steps reported (and, for a step that failed or said nothing,
    whether root still finds each of its paths), not what the window's check found afterwards. */
struct WindowLog
{
    struct Entry
    {
        std::string path;
        std::vector<std::size_t> steps; ///< the plan's steps that name it
    };

    std::vector<std::string> arguments; ///< "window", the ticked products' short names, "--remove-uninstaller" for an Option-click
    std::vector<Entry> present; ///< planned paths that were there, each once, in the plan's order
    std::vector<std::string> refused; ///< kept unproven: refused whatever the steps say
    std::vector<std::string> kept; ///< folders kept for a product that stays
    bool shortOfRequest = false; ///< the Option-clicked bundle stayed: exit code 2 whatever the steps say
    std::string top = RunLog::top; ///< "/" but in a test, which puts Library/Logs in a folder of its own
    uid_t owner = 0; ///< who must own those folders, the log and the lock: root but in a test
};
} // namespace Kavrin
