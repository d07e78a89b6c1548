#include "Log.h"

#include "RemovalPlan.h"

#include "FileSystem.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Console
{
namespace
{
using Kavrin::Descriptor;

std::string isoTime()
{
    char text[32];
    const auto now = std::time (nullptr);
    std::tm utc {};
    ::gmtime_r (&now, &utc);
    std::strftime (text, sizeof (text), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Folders may be the administrators' too (on macOS /Library/Logs is admin's, with group write);
// the file is root's alone. Returns "" or why it is not.
std::string closedToOthers (int fd, const char* what, bool folder, const Kavrin::PlatformRules& rules)
{
    struct stat info = {};
    const bool closed = ::fstat (fd, &info) == 0 && info.st_uid == 0
                        && (folder ? Kavrin::onlyAdministratorsMayChange (info.st_mode, info.st_gid, rules) : (info.st_mode & (S_IWGRP | S_IWOTH)) == 0);
    return closed ? std::string() : std::string (what) + " is not root's alone";
}

std::string error (const std::string& what)
{
    return what + std::strerror (errno);
}

namespace RunLog = Kavrin::RunLog;

// Root's folder at `name` in the log's folder, last changed longer ago than a run takes to write.
bool stale (int logs, const char* name)
{
    struct stat info = {};
    return ::fstatat (logs, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR (info.st_mode) && info.st_uid == 0
           && info.st_mtime + RunLog::staleAfterSeconds < std::time (nullptr);
}

// A run that died holding the lock left it: taken over under the second folder, and found stale
// once more there, so that two runs that both saw it stale cannot remove the one a third just made.
void takeOverIfStale (int logs)
{
    if (! stale (logs, RunLog::lock))
        return;
    if (::mkdirat (logs, RunLog::takeover, 0700) == 0)
    {
        if (stale (logs, RunLog::lock))
            ::unlinkat (logs, RunLog::lock, AT_REMOVEDIR);
        ::unlinkat (logs, RunLog::takeover, AT_REMOVEDIR);
    }
    else if (stale (logs, RunLog::takeover))
        ::unlinkat (logs, RunLog::takeover, AT_REMOVEDIR);
}

// The lock the window's root text takes too; held from its making until the object goes.
struct LogLock
{
    int logs;
    bool held = false;

    explicit LogLock (int folder) : logs (folder) {}
    ~LogLock()
    {
        if (held)
            ::unlinkat (logs, RunLog::lock, AT_REMOVEDIR);
    }
    LogLock (const LogLock&) = delete;
    LogLock& operator= (const LogLock&) = delete;

    // "" once held, or why not.
    std::string take()
    {
        for (int attempt = 0; attempt < RunLog::tries; ++attempt)
        {
            if (::mkdirat (logs, RunLog::lock, 0700) == 0)
            {
                held = true;
                return {};
            }
            if (errno != EEXIST)
                return error ("cannot make its lock: ");
            takeOverIfStale (logs);
            ::usleep (100000);
        }
        return "another run held its lock for more than 2 s";
    }
};
} // namespace

std::string logLine (const Report& report, const std::vector<std::string>& words)
{
    Json removed = Json::array(), refused = Json::array(), left = Json::array(), kept = Json::array();
    for (const auto& p : report.outcomes())
    {
        if (p.outcome == Outcome::removed)
            removed.push_back (p.path);
        else if (p.outcome == Outcome::refused)
            refused.push_back (p.path);
        else if (p.outcome == Outcome::stillOnDisk || p.outcome == Outcome::couldNotBeChecked)
            left.push_back (p.path);
    }
    for (const auto& k : report.plan.kept)
        kept.push_back (k.folder);

    const auto line = Kavrin::logDocument (isoTime(), words, removed, refused, kept, left, report.exitCode);

    try
    {
        return documentText (line, -1) + "\n";
    }
    catch (const std::exception&)
    {
        return {};
    }
}

std::string appendToLog (const std::string& line, const Kavrin::PlatformRules& rules)
{
    if (line.empty())
        return "the line could not be written";

    Descriptor root (::open (RunLog::top, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (! root.isOpen())
        return error ("cannot open a folder above it: ");

    Descriptor library (::openat (root.get(), RunLog::library, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (! library.isOpen())
        return error ("cannot open a folder above it: ");
    if (auto why = closedToOthers (library.get(), RunLog::library, true, rules); ! why.empty())
        return why;

    if (::mkdirat (library.get(), RunLog::logs, 0755) != 0 && errno != EEXIST)
        return error ("cannot make /Library/Logs: ");
    Descriptor logs (::openat (library.get(), RunLog::logs, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (! logs.isOpen())
        return error ("cannot open /Library/Logs: ");
    if (auto why = closedToOthers (logs.get(), RunLog::logs, true, rules); ! why.empty())
        return why;

    // O_NONBLOCK: a FIFO put at the log's name must not hold the run; the checks below refuse it.
    Descriptor file (::openat (logs.get(), RunLog::file,
                               O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    if (! file.isOpen())
        return std::strerror (errno);

    struct stat info = {};
    // Its number of names is not asked: any account may give a root file a second name where it can
    // write (a Mac allows it), and only an administrator can put another file at the log's own.
    if (::fstat (file.get(), &info) != 0 || ! S_ISREG (info.st_mode))
        return "the log is not a regular file";
    if (auto why = closedToOthers (file.get(), "the log", false, rules); ! why.empty())
        return why;

    // One line whole, or none: a part of a line (a full disk) is cut off again, under the lock both
    // front ends take, so that two runs cannot cut each other's lines. Not a lock on the log: anyone
    // who may read the log may hold that one for ever. Only root and the administrators can make
    // the lock folder, and a run holds it only while it writes; even so it is tried for 2 s.
    LogLock lock (logs.get());
    if (auto why = lock.take(); ! why.empty())
        return why;
    if (::fstat (file.get(), &info) != 0)
        return error ("cannot read its size: ");
    const auto written = ::write (file.get(), line.data(), line.size());
    if (written == (ssize_t) line.size())
        return {};
    const auto why = written < 0 ? std::string (std::strerror (errno))
                                 : "only " + std::to_string (written) + " of " + std::to_string (line.size()) + " bytes could be written";
    if (written > 0 && ::ftruncate (file.get(), info.st_size) != 0)
        return "a part of the line was written and could not be taken back (" + why + ")";
    return "cannot write (" + why + ")";
}
} // namespace Console
