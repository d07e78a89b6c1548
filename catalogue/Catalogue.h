#pragma once

#include <array>
#include <cstddef>
#include <list>
#include <map>
#include <string>

/** One list of catalogue entries: absolute paths, "~/" paths and "com." package receipts, in a
    fixed order. It is the unit of detection and of removal. */
using PathList = std::list<std::string>;

/** Keyed by list content (lexicographic over the entries); lookups use operator[], so an unknown
    list becomes a key with the value false. */
using StatusMap = std::map<PathList, bool>;

// The compiled-in path lists, in declaration order.
extern PathList kps;
extern PathList klp2d;
extern PathList klp3d;
extern PathList klp2d_klp3d;
extern PathList kps_klp3d;
extern PathList kps_klp2d_klp3d;
extern PathList kpksae;
extern PathList kqzsae;
extern PathList kqzsad;
extern PathList kpksae_kqzsae_kqzsad;
extern PathList ka_all;
extern PathList preferences;
extern PathList templates_and_presets;
extern PathList obsolete;
extern PathList tester;

/** Which lists have at least one path on disk. */
extern StatusMap installStatus;
/** Which lists the next uninstall removes. */
extern StatusMap deleteStatus;

namespace Kavrin
{
/** A product as the catalogue knows it; the main component copies these into its records. */
struct CatalogueProduct
{
    const char* name;
    bool shown;
    const PathList* paths;
    const char* shortName; ///< what the console program calls it
};

constexpr std::size_t numProducts = 8;

/** The eight products, in catalogue order. Every loop over products uses this order. */
const std::array<CatalogueProduct, numProducts>& catalogueProducts();

/** A list shared by several products, and the indices of its owners in catalogue order. */
struct SharedList
{
    const PathList* paths;
    std::array<int, 3> owners;
    int numOwners;
};

/** The shared lists, in the order in which their removal marks are written. */
const std::array<SharedList, 4>& sharedLists();

/** A path list and the name it has in the code. */
struct NamedList
{
    const char* name;
    PathList* list;
};

/** The fifteen lists, in declaration order. */
const std::array<NamedList, 15>& namedLists();

/** An entry whose first four bytes are "com." is a package receipt, never a file. */
bool isReceipt (const std::string& entry) noexcept;

/** Puts every list, `installStatus` and `deleteStatus` back to their state at program start
    (the component appends to `tester` and clicks change the maps). */
void restoreStartupCatalogue();
} // namespace Kavrin
