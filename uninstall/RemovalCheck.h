#pragma once

#include "RemovalPlan.h"

#include <map>
#include <string>
#include <vector>

namespace Kavrin
{
/** Why root would not act on a path, as a value: Wording puts it into words (reasonText). */
struct Refusal
{
    enum class Kind
    {
        linkAbove, ///< a folder above it is a link
        notWhereWritten, ///< its folder is elsewhere than written
        replaceable, ///< other accounts can replace its folder
        replaced, ///< another entry had taken its place
        movedAway, ///< another account moved it away before root reached it
        cutShort, ///< the run was cut short before its step reported
        unproven ///< kept: it did not prove to be the suite's (`why`)
    };
    Kind kind = Kind::linkAbove;
    Unproven why = Unproven::noPropertyList;

    bool operator== (const Refusal& other) const { return kind == other.kind && (kind != Kind::unproven || why == other.why); }
};

/** The first link on the way to a refused path's folder, and where it and the path lead now, so
    that the refusal can name them. */
struct LinkAbove
{
    std::string link;
    std::string leadsTo; ///< the folder the link leads to, all links resolved; its text when it leads nowhere
    std::string real = {}; ///< the path's real place; "" when its folder cannot be resolved
    LinkDoubt doubt = LinkDoubt::none; ///< why root did not follow it
};

/** What the check afterwards found. */
struct RemovalCheck
{
    std::vector<std::string> remaining; ///< still on disk
    std::vector<std::string> unchecked; ///< existence could not be decided (say, a folder that
        ///< cannot be searched): never counted as gone
    std::vector<std::string> refused; ///< root would not act on it: its folder is not where it is written
    std::map<std::string, Refusal> reasons = {}; ///< why, where it is not that a folder above is a link
    std::map<std::string, LinkAbove> linksAbove = {}; ///< by refused path: the link above it, where one is

    bool complete() const { return remaining.empty() && unchecked.empty() && refused.empty(); }
    bool holds (const std::string& path) const;
    /** Why `path` was refused: a link above it unless another reason is known. */
    Refusal reasonFor (const std::string& path) const;
};

/** Tests every path of the plan again, each once, in the plan's order. Root's paths under root's
    rule: a folder that is not where it is written (a link above it, or elsewhere, save the same
    folder spelt in another case where the step's volume ignores case) makes the path refused, a missing
    folder makes it gone, and the path itself is not followed. */
RemovalCheck checkAfterRemoval (const RemovalPlan& plan);
} // namespace Kavrin
