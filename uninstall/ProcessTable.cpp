#include "ProcessTable.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__APPLE__)
#include <libproc.h>
#include <sys/proc_info.h>
#else
#include <dirent.h>
#include <fstream>
#include <memory>
#endif

namespace Kavrin
{
#if defined(__APPLE__)
ProcessPresence findProcessNamed (const std::string& name, const std::string&, pid_t* found)
{
    // Room for the table as it is now, and some more for what starts meanwhile.
    const int needed = ::proc_listpids (PROC_ALL_PIDS, 0, nullptr, 0);
    if (needed <= 0)
        return ProcessPresence::unknown;

    std::vector<pid_t> pids ((std::size_t) needed / sizeof (pid_t) + 64);
    const int bytes = ::proc_listpids (PROC_ALL_PIDS, 0, pids.data(), (int) (pids.size() * sizeof (pid_t)));
    if (bytes <= 0)
        return ProcessPresence::unknown;

    // The short form answers for every account's processes (the full one only for the caller's own)
    // and carries the same 16-character name.
    const auto nameOf = [] (pid_t pid) {
        proc_bsdshortinfo info {};
        if (::proc_pidinfo (pid, PROC_PIDT_SHORTBSDINFO, 0, &info, PROC_PIDT_SHORTBSDINFO_SIZE) != PROC_PIDT_SHORTBSDINFO_SIZE)
            return std::string();
        return std::string (info.pbsi_comm, ::strnlen (info.pbsi_comm, sizeof (info.pbsi_comm)));
    };
    for (std::size_t i = 0; i < (std::size_t) bytes / sizeof (pid_t); ++i)
        if (pids[i] > 0 && nameOf (pids[i]) == name)
        {
            if (found != nullptr)
                *found = pids[i];
            return ProcessPresence::running;
        }

    return ProcessPresence::absent;
}
#else
namespace
{
struct DirCloser
{
    void operator() (DIR* dir) const noexcept { ::closedir (dir); }
};
} // namespace

ProcessPresence findProcessNamed (const std::string& name, const std::string& procRoot, pid_t* found)
{
    std::unique_ptr<DIR, DirCloser> table (::opendir (procRoot.c_str()));
    if (table == nullptr)
        return ProcessPresence::unknown;

    bool sawAProcess = false;
    std::string comm;

    for (errno = 0; const auto* entry = ::readdir (table.get()); errno = 0)
    {
        const std::string pid = entry->d_name;
        if (pid.empty() || pid.find_first_not_of ("0123456789") != std::string::npos)
            continue;
        sawAProcess = true;

        // A process that has just ended has no comm left to read: it is not running.
        std::ifstream file (procRoot + "/" + pid + "/comm");
        if (file && std::getline (file, comm) && comm == name)
        {
            if (found != nullptr)
                *found = (pid_t) std::strtol (pid.c_str(), nullptr, 10);
            return ProcessPresence::running;
        }
    }

    // A table with no process at all (not even this one) was not read.
    return errno != 0 || ! sawAProcess ? ProcessPresence::unknown : ProcessPresence::absent;
}
#endif
} // namespace Kavrin
