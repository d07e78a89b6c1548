#pragma once

#include "Catalogue.h"
#include "DiskSnapshot.h"
#include "PlatformRules.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace Kavrin
{
/** A home folder that takes part, and the account whose rights remove what is in it. */
struct AccountHome
{
    std::string home;
    uid_t owner = 0;
};

/** The marks of one removal, by list id: which lists go. */
using Marks = std::vector<bool>;

/** The window's status map turned into marks of `catalogue`'s lists, matched by content. */
Marks marksOf (const StatusMap& map, const Catalogue& catalogue);

/** The same marks keyed by the lists' contents, as the window's maps are. */
StatusMap statusMapOf (const Marks& marks, const Catalogue& catalogue);

/** Where one catalogue entry lies for one run: the system, or one home that takes part. */
struct Placement
{
    static constexpr int inTheSystem = -1;

    ListId list;
    std::string entry; ///< as the catalogue writes it
    int home = inTheSystem; ///< the index of its home among the table's homes
    std::string written = {}; ///< the path the status rule asks about; "" for a receipt
    std::string planned = {}; ///< the path root removes: the system's fixed links resolved
    bool present = false; ///< planned: the name is there, a link or not
    bool writtenPresent = false; ///< written: the name is there, a link or not
    bool exists = false; ///< written: something is there, links followed
    bool folder = false; ///< written: a folder, links followed

    bool isReceipt() const { return written.empty(); }
};

/** The catalogue expanded once for a run: every entry, in the system and in each home that takes
    part, with what the snapshot says of it, and which lists count as installed (worked out once).
    Every rule of the removal is a filter over this one value. */
class Placements
{
public:
    /** Expands `catalogue` for `homes` (those with a home folder) without looking at any disk: the
        rows' paths alone, as the snapshot must read them. */
    Placements (const Catalogue& catalogue, const std::vector<AccountHome>& homes, const PlatformRules& rules);

    /** The same, with each row's facts from `disk` and the installed lists worked out. */
    Placements (const Catalogue& catalogue, const std::vector<AccountHome>& homes, const DiskSnapshot& disk, const PlatformRules& rules);

    /** The same rows, their facts and the installed lists from another snapshot (the disk after a
        run): nothing is expanded again. */
    Placements withDisk (const DiskSnapshot& disk) const;

    const Catalogue& catalogue() const { return *of; }
    const std::vector<AccountHome>& homes() const { return takingPart; }
    const std::vector<Placement>& rows() const { return all; }
    /** The home folder of a row ("" for the system). */
    const std::string& homeOf (const Placement& row) const;
    /** Whether the list counts as installed in the system or in any home that takes part. */
    bool installed (ListId list) const { return installedLists[(std::size_t) list]; }

    /** An existing folder that holds, below it, an existing entry of a list of a product outside its
        own list's owners, in the system or in its own home: a folder kept there for that product. */
    bool heldForOthers (const Placement& folder) const;

    /** How many times a catalogue has been expanded in this process: a test's count of them. */
    static unsigned long expansions();

private:
    const Catalogue* of;
    std::vector<AccountHome> takingPart;
    std::vector<Placement> all;
    std::vector<bool> installedLists;

    void readFacts (const DiskSnapshot& disk);
};

/** What a plan asks the disk about, each path once, in the table's order: both forms of each system
    entry, each home's entries, and the running bundle, its runner and its planned path; and the
    folders of the system's entries, whose step folders a run cut short may have left. */
DiskQuery diskQueryFor (const Placements& table, const std::string& bundlePath, const PlatformRules& rules);

// The suite's catalogue for these homes, in one call each: for tools and tests that want the disk
// or the status without a request.

std::vector<std::string> pathsToLookAt (const std::vector<std::string>& homes, const std::string& bundlePath, const PlatformRules& rules);
DiskSnapshot lookAtDisk (const std::vector<std::string>& homes, const std::string& bundlePath, const PlatformRules& rules);
/** Which of the suite's lists count as installed, by list id. */
std::vector<bool> installedLists (const std::vector<std::string>& homes, const DiskSnapshot& disk);
} // namespace Kavrin
