#pragma once

// Disks written as tables for the plan's tests: a path ending in "/" is a folder, anything else a
// file, each of root's with the usual modes, and every folder above each one is made too. Facts
// that matter to a test (an owner, a mode, a link) are set on the result.

#include "Catalogue.h"
#include "DiskSnapshot.h"
#include "PathText.h"
#include "RemovalPlan.h"

#include <algorithm>

#include <initializer_list>
#include <string>
#include <sys/stat.h>

namespace DiskTable
{
/** The window's marks with these lists ticked and every other list not. */
inline StatusMap marking (std::initializer_list<const PathList*> lists)
{
    StatusMap marks;
    for (const auto& list : Kavrin::catalogueLists())
        marks[list.entries] = std::find (lists.begin(), lists.end(), &list.entries) != lists.end();
    return marks;
}

/** The first step of the plan that removes `path`, or none. */
inline const Kavrin::RemovalStep* stepFor (const Kavrin::RemovalPlan& plan, const std::string& path)
{
    for (const auto& step : plan.steps)
        if (std::find (step.paths.begin(), step.paths.end(), path) != step.paths.end())
            return &step;
    return nullptr;
}

inline Kavrin::FileFacts folderFacts (mode_t mode = 0755, uid_t owner = 0, gid_t group = 0)
{
    Kavrin::FileFacts f;
    f.present = f.reachable = f.folder = true;
    f.mode = S_IFDIR | mode;
    f.owner = owner;
    f.group = group;
    return f;
}

inline Kavrin::FileFacts fileFacts (mode_t mode = 0644, uid_t owner = 0)
{
    Kavrin::FileFacts f;
    f.present = f.reachable = f.regularFile = true;
    f.mode = S_IFREG | mode;
    f.owner = owner;
    return f;
}

inline Kavrin::DiskSnapshot diskOf (std::initializer_list<std::string> paths)
{
    Kavrin::DiskSnapshot disk;
    unsigned long long inode = 100;
    const auto add = [&] (const std::string& path, const Kavrin::FileFacts& facts) {
        if (disk.files.count (path) != 0)
            return;
        disk.files[path] = facts;
        disk.files[path].device = 1;
        disk.files[path].inode = inode++;
    };
    for (auto path : paths)
    {
        const bool folder = path.size() > 1 && path.back() == '/';
        if (folder)
            path.pop_back();
        for (auto above = Kavrin::parentOf (path);; above = Kavrin::parentOf (above))
        {
            add (above, folderFacts());
            if (above == "/")
                break;
        }
        add (path, folder ? folderFacts() : fileFacts());
    }
    return disk;
}
} // namespace DiskTable
