#pragma once

#include "FileFacts.h"
#include "PlatformRules.h"

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Kavrin
{
/** Studios move plug-in folders to other disks behind links. Root follows a link above what it
    removes only where nobody but an administrator could have made it or could change where it
    leads; these are the plan's rules for that, over what the disk says. */

/** At most this many links in a row on the way to one folder. */
inline constexpr std::size_t maxFollowedLinks = 4;

/** A link on the way to a folder that root follows, as the plan found it. */
struct FollowedLink
{
    std::string path; ///< where the link is, every folder above it real
    std::string text; ///< what it says, as readlink gives it
    uid_t owner = 0; ///< the link's own owner
    std::string caseFrom = {}; ///< as a step's, for root's guard on the folder holding it (set by the plan)

    bool operator== (const FollowedLink& other) const { return path == other.path && text == other.text && owner == other.owner; }
};

/** Why a link on the way is not followed. */
enum class LinkDoubt
{
    none,
    owner, ///< its owner is no administrator
    folderOpen, ///< the folder it is in can be changed by others than the administrators
    wayOpen, ///< what it leads to, or a folder on the way there, can be changed by others
    tooMany, ///< more than maxFollowedLinks links in a row
    nowhere, ///< it leads to nothing, or to no folder
    changed ///< it leads elsewhere than when the plan was made
};

/** The way to a folder through the links above it. */
struct LinkWay
{
    std::string real; ///< the folder with every link resolved; "" where that cannot be done
    std::vector<FollowedLink> links; ///< every link met, in order
    LinkDoubt doubt = LinkDoubt::none; ///< the first reason not to follow them; `nowhere` before any other
    std::string doubted = {}; ///< the link it concerns

    /** Links that root may follow: there are some, and nothing speaks against them. */
    bool followable() const { return ! links.empty() && doubt == LinkDoubt::none && ! real.empty(); }
};

/** A volume others may change: its ownership is ignored, or an account that is no administrator
    mounted it. */
bool othersMayChangeVolume (const VolumeFacts& volume, const std::vector<uid_t>& administrators);

/** What root's `replaceable` answers for `folder` when it enters it: others than root and the
    administrators could put another folder in the place of it or of one above it (a folder above
    that is not root's or lies on a volume others may change, or that others may write without the
    sticky bit; with it, where the folder below is not root's). */
bool replaceableWay (const std::string& folder, const FactsOf& facts, const std::vector<uid_t>& administrators, const PlatformRules& rules);

/** Resolves the links on the way to `folder` (an absolute path), component by component. Each
    link must belong to root or an administrator and lie in a folder of root's that only the
    administrators may change and whose own way up passes `replaceableWay`; the folder it finally
    leads to must pass `replaceableWay` too. */
LinkWay wayThroughLinks (const std::string& folder, const FactsOf& facts, const std::vector<uid_t>& administrators, const PlatformRules& rules);
} // namespace Kavrin
