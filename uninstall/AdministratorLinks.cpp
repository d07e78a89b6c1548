#include "AdministratorLinks.h"

#include "PathText.h"

#include <algorithm>
#include <sys/stat.h>

namespace Kavrin
{
namespace
{
bool isAdministrator (uid_t uid, const std::vector<uid_t>& administrators)
{
    return uid == 0 || std::find (administrators.begin(), administrators.end(), uid) != administrators.end();
}

std::string joined (const std::string& folder, const std::string& name)
{
    return (folder == "/" ? "" : folder) + "/" + name;
}

// The names of a path, the last first, so that the next is taken from the back.
void pushNames (std::vector<std::string>& names, const std::string& path)
{
    std::vector<std::string> forward;
    for (std::size_t start = 0; start <= path.size();)
    {
        auto slash = path.find ('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash > start)
            forward.push_back (path.substr (start, slash - start));
        start = slash + 1;
    }
    names.insert (names.end(), forward.rbegin(), forward.rend());
}

// Where the link lies: root's folder that only the administrators may change, on a volume that
// is not others', whose way up passes too.
bool closedFolder (const std::string& folder, const FactsOf& facts, const std::vector<uid_t>& administrators, const PlatformRules& rules)
{
    const auto& f = facts (folder);
    return f.reachable && f.folder && f.owner == 0 && onlyAdministratorsMayChange (f.mode, f.group, rules)
           && ! othersMayChangeVolume (f.volume, administrators) && ! replaceableWay (folder, facts, administrators, rules);
}
} // namespace

bool othersMayChangeVolume (const VolumeFacts& volume, const std::vector<uid_t>& administrators)
{
    return volume.ownershipIgnored || ! isAdministrator (volume.mountedBy, administrators);
}

bool replaceableWay (const std::string& folder, const FactsOf& facts, const std::vector<uid_t>& administrators, const PlatformRules& rules)
{
    if (folder.empty() || folder[0] != '/')
        return true;
    for (auto below = folder; below != "/";)
    {
        const auto above = parentOf (below);
        const auto& a = facts (above);
        const auto& b = facts (below);
        if (! a.reachable || a.owner != 0 || othersMayChangeVolume (a.volume, administrators))
            return true;
        const bool othersWrite = ! onlyAdministratorsMayChange (a.mode, a.group, rules);
        if (othersWrite && ((a.mode & S_ISVTX) == 0 || b.owner != 0))
            return true;
        below = above;
    }
    return false;
}

LinkWay wayThroughLinks (const std::string& folder, const FactsOf& facts, const std::vector<uid_t>& administrators, const PlatformRules& rules)
{
    LinkWay way;
    // The first reason met, save that a way that ends nowhere says so whatever came before.
    const auto doubt = [&way] (LinkDoubt why, const std::string& link) {
        if (way.doubt == LinkDoubt::none || why == LinkDoubt::nowhere)
        {
            way.doubt = why;
            way.doubted = link;
        }
    };
    if (folder.empty() || folder[0] != '/')
        return way;

    std::vector<std::string> names;
    pushNames (names, folder);
    std::string done = "/";
    while (! names.empty())
    {
        const auto name = names.back();
        names.pop_back();
        if (name == ".")
            continue;
        if (name == "..")
        {
            done = parentOf (done);
            continue;
        }
        const auto next = joined (done, name);
        const auto& f = facts (next);
        if (! f.present || (! f.link && ! f.folder))
        {
            doubt (LinkDoubt::nowhere, way.links.empty() ? std::string() : way.links.back().path);
            return way;
        }
        if (! f.link)
        {
            done = next;
            continue;
        }
        if (way.links.size() == maxFollowedLinks)
        {
            doubt (LinkDoubt::tooMany, next);
            return way;
        }
        way.links.push_back ({ next, f.linkText, f.linkOwner });
        if (f.linkText.empty())
        {
            doubt (LinkDoubt::nowhere, next);
            return way;
        }
        if (! isAdministrator (f.linkOwner, administrators))
            doubt (LinkDoubt::owner, next);
        else if (! closedFolder (done, facts, administrators, rules))
            doubt (LinkDoubt::folderOpen, next);
        if (f.linkText[0] == '/')
            done = "/";
        pushNames (names, f.linkText);
    }
    way.real = done;
    if (! way.links.empty() && replaceableWay (done, facts, administrators, rules))
        doubt (LinkDoubt::wayOpen, way.links.back().path);
    return way;
}
} // namespace Kavrin
