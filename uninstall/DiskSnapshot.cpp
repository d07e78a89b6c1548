#include "DiskSnapshot.h"

#include "AdministratorLinks.h"
#include "PathText.h"
#include "RunnerLocation.h"

#include <dirent.h>
#include <map>
#include <memory>
#include <unistd.h>
#include <sys/stat.h>
#include <type_traits>

namespace Kavrin
{
namespace
{
void lookAtPathAndAbove (DiskSnapshot& snapshot, const std::string& path, const PlatformRules& rules)
{
    if (path.empty() || path[0] != '/')
        return;
    for (auto p = path;; p = parentOf (p))
    {
        if (snapshot.files.count (p) == 0)
        {
            auto facts = factsOf (p, rules);
            // A bundle's proof and identity come from one opening of it, so the plan binds root to
            // the folder whose Info.plist was read.
            if (p == path && facts.present && ! facts.link && facts.folder && isBundleName (p))
            {
                const auto bundle = readBundle (p, 0, rules);
                if (bundle.opened)
                {
                    facts.device = bundle.device;
                    facts.inode = bundle.inode;
                }
                facts.proof = bundle.proof;
                facts.identifier = bundle.identifier;
            }
            snapshot.files[p] = std::move (facts);
        }
        if (p != path && snapshot.caseSensitive.count (p) == 0)
            snapshot.caseSensitive[p] = rules.caseSensitive (p);
        if (p == "/")
            break;
    }
}
} // namespace

const FileFacts& DiskSnapshot::at (const std::string& path) const
{
    static const FileFacts absent;
    const auto it = files.find (path);
    return it != files.end() ? it->second : absent;
}

bool DiskSnapshot::tellsCaseApart (const std::string& folder) const
{
    const auto it = caseSensitive.find (folder);
    return it == caseSensitive.end() || it->second;
}

FileFacts factsOf (const std::string& path, const PlatformRules& rules)
{
    FileFacts facts;
    struct stat own = {};
    if (::lstat (path.c_str(), &own) != 0)
        return facts;
    facts.present = true;
    facts.link = S_ISLNK (own.st_mode);
    // As stat(1) prints them: the device as an unsigned number of dev_t's own width.
    facts.device = (unsigned long long) (std::make_unsigned_t<dev_t>) own.st_dev;
    facts.inode = (unsigned long long) own.st_ino;
    if (facts.link)
    {
        facts.linkOwner = own.st_uid;
        std::string text (4096, '\0');
        const auto n = ::readlink (path.c_str(), text.data(), text.size());
        facts.linkText = n > 0 && (std::size_t) n < text.size() ? text.substr (0, (std::size_t) n) : std::string();
    }

    // What a name is comes from the look that gave its identity: a second look may meet another
    // entry renamed there in between, and a folder taken for a file would be removed unproven.
    struct stat followed = own;
    if (facts.link && ::stat (path.c_str(), &followed) != 0)
        return facts;
    facts.reachable = true;
    facts.folder = S_ISDIR (followed.st_mode);
    facts.regularFile = S_ISREG (followed.st_mode);
    facts.owner = followed.st_uid;
    facts.group = followed.st_gid;
    facts.mode = followed.st_mode;
    if (facts.folder && rules.volumeOf)
        facts.volume = rules.volumeOf (path);
    return facts;
}

FactsOf factsOnDisk (const PlatformRules& rules)
{
    auto seen = std::make_shared<std::map<std::string, FileFacts>>();
    return [seen, &rules] (const std::string& path) -> const FileFacts& {
        auto it = seen->find (path);
        if (it == seen->end())
            it = seen->emplace (path, factsOf (path, rules)).first;
        return it->second;
    };
}

std::vector<StepFolder> stepFoldersIn (const std::string& folder)
{
    std::vector<StepFolder> found;
    auto* listing = ::opendir (folder.c_str());
    if (listing == nullptr)
        return found;
    const std::string prefix = ".kavrin-step.";
    while (const auto* entry = ::readdir (listing))
    {
        const std::string name = entry->d_name;
        if (name.compare (0, prefix.size(), prefix) != 0)
            continue;
        StepFolder step { name };
        const auto path = folder + (folder == "/" ? "" : "/") + name;
        struct stat info = {};
        if (::lstat (path.c_str(), &info) != 0)
            continue;
        step.owner = info.st_uid;
        step.mode = info.st_mode;
        if (S_ISDIR (info.st_mode))
            if (auto* inside = ::opendir (path.c_str()))
            {
                step.readable = true;
                while (const auto* e = ::readdir (inside))
                    if (std::string (e->d_name) != "." && std::string (e->d_name) != "..")
                        step.entries.push_back (e->d_name);
                ::closedir (inside);
            }
        found.push_back (std::move (step));
    }
    ::closedir (listing);
    return found;
}

DiskSnapshot lookAtDisk (const DiskQuery& query, const PlatformRules& rules)
{
    DiskSnapshot snapshot;
    snapshot.administrators = administratorUids (rules);
    for (const auto& path : query.paths)
        lookAtPathAndAbove (snapshot, path, rules);
    // Where a link stands above a folder root removes from, the plan judges the way it leads: read
    // as the judging asks for it.
    const FactsOf reading = [&snapshot, &rules] (const std::string& path) -> const FileFacts& {
        if (snapshot.files.count (path) == 0)
            lookAtPathAndAbove (snapshot, path, rules);
        return snapshot.at (path);
    };
    for (const auto& folder : query.listed)
        wayThroughLinks (folder, reading, snapshot.administrators, rules);
    for (const auto& folder : query.listed)
        if (snapshot.stepFolders.count (folder) == 0)
            snapshot.stepFolders[folder] = stepFoldersIn (folder);
    return snapshot;
}
} // namespace Kavrin
