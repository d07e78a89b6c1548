#include "InstallStatus.h"

#include <juce_core/juce_core.h>

#include <unistd.h>

namespace Kavrin
{
std::string homeDirectory()
{
    return juce::File ("~").getFullPathName().toStdString();
}

void makeAbsolutePath (const std::string& entry, const std::string& home, std::string& out)
{
    out.clear();

    if (! entry.empty() && entry[0] == '~' && (entry.size() == 1 || entry[1] == '/'))
    {
        out += home;
        out.append (entry, 1, std::string::npos);
    }
    else if (! entry.empty() && entry[0] != '/')
    {
        out += juce::File::getCurrentWorkingDirectory().getFullPathName().toStdString();
        out += '/';
        out += entry;
    }
    else
    {
        out += entry;
    }

    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
}

bool entryExists (const std::string& entry, const std::string& home, std::string& path)
{
    if (isReceipt (entry))
        return false;

    makeAbsolutePath (entry, home, path);
    return ! path.empty() && ::access (path.c_str(), F_OK) == 0;
}

int countExistingEntries (const PathList& list, const std::string& home)
{
    // Reused between calls so that the 20-times-a-second refresh allocates nothing.
    thread_local std::string path;
    int count = 0;

    for (const auto& entry : list)
        if (entryExists (entry, home, path))
            ++count;

    return count;
}

void refreshInstallStatus (StatusMap& status)
{
    const auto home = homeDirectory();

    for (auto& [list, installed] : status)
        if (! list.empty())
            installed = countExistingEntries (list, home) > 0;
}
} // namespace Kavrin
