#include "RemovalCheck.h"

#include "FileSystem.h"
#include "PathText.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Kavrin
{
namespace
{
bool isGoneError (int error)
{
    return error == ENOENT || error == ENOTDIR;
}

// The first link on the way to the folder, or "". A folder that cannot be resolved may still hang
// from a link that leads nowhere.
std::string firstLinkOnTheWay (const std::string& folder)
{
    for (auto slash = folder.find ('/', 1);; slash = folder.find ('/', slash + 1))
    {
        const auto above = folder.substr (0, slash);
        struct stat info = {};
        if (::lstat (above.c_str(), &info) != 0)
            return {};
        if (S_ISLNK (info.st_mode))
            return above;
        if (slash == std::string::npos)
            return {};
    }
}

bool linkOnTheWay (const std::string& folder)
{
    return ! firstLinkOnTheWay (folder).empty();
}

// Why root would not follow the links to the step's folder, judged again on the disk as it is now.
LinkDoubt doubtAbout (const RemovalStep& step, const PlatformRules& rules)
{
    const auto way = wayThroughLinks (step.target, factsOnDisk (rules), administratorUids (rules), rules);
    if (! step.links.empty() && (way.links != step.links || way.real != step.real))
        return LinkDoubt::changed;
    return way.doubt;
}

LinkAbove linkAbove (const std::string& link, const std::string& folder, const std::string& path)
{
    LinkAbove above { link, physicalPath (link) };
    if (above.leadsTo.empty())
    {
        std::string text (4096, '\0');
        const auto n = ::readlink (link.c_str(), text.data(), text.size());
        above.leadsTo = n > 0 ? text.substr (0, (std::size_t) n) : std::string();
    }
    if (const auto real = physicalPath (folder); ! real.empty())
        above.real = (real == "/" ? "" : real) + path.substr (folder.size());
    return above;
}

enum class Folder
{
    asWritten,
    gone,
    link,
    elsewhere,
    unknown
};

// Root's rule: the folder must be where it is written; if it is gone, so is all in it.
Folder folderState (const RemovalStep& step)
{
    if (step.kind != RemovalStep::Kind::removeInFolder)
        return Folder::asWritten;

    // Behind an administrator's links the folder must still be where they led when planned.
    const auto physical = physicalPath (step.target);
    if (physical.empty())
    {
        if (! isGoneError (errno))
            return Folder::unknown;
        // Gone from its real place, the links as planned: gone, as a folder as written would be.
        const bool linksAsPlanned = ! step.links.empty() && std::all_of (step.links.begin(), step.links.end(), [] (const FollowedLink& link) {
            std::string text (4096, '\0');
            const auto n = ::readlink (link.path.c_str(), text.data(), text.size());
            return n > 0 && (std::size_t) n == link.text.size() && text.compare (0, (std::size_t) n, link.text) == 0;
        });
        return linksAsPlanned || ! linkOnTheWay (step.target) ? Folder::gone : Folder::link;
    }
    if (isWrittenFolder (physical, step))
        return Folder::asWritten;
    return linkOnTheWay (step.target) ? Folder::link : Folder::elsewhere;
}
} // namespace

Refusal RemovalCheck::reasonFor (const std::string& path) const
{
    const auto it = reasons.find (path);
    return it != reasons.end() ? it->second : Refusal {};
}

bool RemovalCheck::holds (const std::string& path) const
{
    for (const auto* group : { &remaining, &unchecked, &refused })
        if (std::find (group->begin(), group->end(), path) != group->end())
            return true;
    return false;
}

RemovalCheck checkAfterRemoval (const RemovalPlan& plan)
{
    RemovalCheck check;
    std::vector<std::string> seen;

    // What the plan kept unproven is looked at under the same rule, so that a link above it is said:
    // each before the first step in its folder, near where its own step would have stood.
    auto steps = plan.steps;
    for (const auto& u : plan.unproven)
    {
        const auto folder = parentOf (u.path);
        const auto at = std::find_if (steps.begin(), steps.end(), [&folder] (const auto& s) {
            return s.kind == RemovalStep::Kind::removeInFolder && s.target == folder;
        });
        RemovalStep look { RemovalStep::Kind::removeInFolder, folder, { u.path }, 0 };
        look.real = u.real.empty() ? std::string() : parentOf (u.real);
        look.links = u.links;
        steps.insert (at, std::move (look));
    }

    for (const auto& step : steps)
    {
        if (step.kind != RemovalStep::Kind::removeInFolder && step.kind != RemovalStep::Kind::removeAsAccount)
            continue;

        const auto folder = folderState (step);
        for (const auto& p : step.paths)
        {
            if (std::find (seen.begin(), seen.end(), p) != seen.end())
                continue;
            seen.push_back (p);

            switch (folder)
            {
                case Folder::gone: continue;
                case Folder::link:
                    check.refused.push_back (p);
                    if (const auto link = firstLinkOnTheWay (step.target); ! link.empty())
                    {
                        check.linksAbove[p] = linkAbove (link, step.target, p);
                        check.linksAbove[p].doubt = plan.rules != nullptr ? doubtAbout (step, *plan.rules) : LinkDoubt::none;
                    }
                    continue;
                case Folder::elsewhere:
                    check.refused.push_back (p);
                    check.reasons[p] = { Refusal::Kind::notWhereWritten };
                    continue;
                case Folder::unknown: check.unchecked.push_back (p); continue;
                case Folder::asWritten: break;
            }

            struct stat info = {};
            if (::lstat (step.realPathOf (p).c_str(), &info) == 0)
                check.remaining.push_back (p);
            else if (! isGoneError (errno))
                check.unchecked.push_back (p);
        }
    }

    return check;
}
} // namespace Kavrin
