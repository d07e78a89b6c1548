#pragma once

#include "BundleProof.h"
#include "FileFacts.h"
#include "InstallStatus.h"
#include "PlatformRules.h"

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Kavrin
{
/** A folder whose name begins ".kavrin-step." inside a folder the plan removes from: root makes one
    for each entry it removes by identity, and a run cut short may leave one behind. */
struct StepFolder
{
    std::string name;
    uid_t owner = 0;
    mode_t mode = 0; ///< lstat's: a link is no folder
    std::vector<std::string> entries = {}; ///< what it holds, when it could be read
    bool readable = false; ///< its entries were listed
};

/** The disk as a plan sees it: read once, then asked as often as the plan likes. A path that was not
    read counts as absent; a folder whose case rule was not read counts as telling case apart (the
    strict side). Tests write snapshots as tables. */
class DiskSnapshot final : public DiskFacts
{
public:
    std::map<std::string, FileFacts> files;
    std::map<std::string, bool> caseSensitive; ///< by folder: whether names in it tell case apart
    std::map<std::string, std::vector<StepFolder>> stepFolders; ///< by folder of a system entry: root's step folders in it
    std::vector<uid_t> administrators = { 0 }; ///< the administrators' accounts (administratorUids)

    const FileFacts& at (const std::string& path) const;
    bool tellsCaseApart (const std::string& folder) const;

    bool exists (const std::string& path) const override { return at (path).reachable; }
    bool lexists (const std::string& path) const override { return at (path).present; }
    bool isFolder (const std::string& path) const override { return at (path).folder; }
};

/** What one look at the disk reads: each path with every folder above it (and a bundle's
    Info.plist, read through the bundle folder itself), and the step folders in each listed folder. */
struct DiskQuery
{
    std::vector<std::string> paths;
    std::vector<std::string> listed; ///< folders root removes from: their ".kavrin-step." folders are read
};

/** Reads, once, what `query` names, with each folder's case rule. */
DiskSnapshot lookAtDisk (const DiskQuery& query, const PlatformRules& rules);

/** The facts of one path as the disk has them now; a folder's volume as `rules` read it. */
FileFacts factsOf (const std::string& path, const PlatformRules& rules);

/** The disk's own facts as a lookup, each path read once for as long as the lookup lives. */
FactsOf factsOnDisk (const PlatformRules& rules);

/** The ".kavrin-step." folders in `folder`, as the disk has them now. */
std::vector<StepFolder> stepFoldersIn (const std::string& folder);
} // namespace Kavrin
