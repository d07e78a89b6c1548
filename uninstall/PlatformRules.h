#pragma once

#include <functional>
#include <pwd.h>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace Kavrin
{
/** Links that the operating system itself puts above some catalogue paths (on macOS /tmp, /var and
    /etc lead to /private/…): resolved by the plan, so that root does not refuse them. */
using FixedLinks = std::vector<std::pair<std::string, std::string>>;

/** What a folder's volume says of who may change it. */
struct VolumeFacts
{
    bool ownershipIgnored = false; ///< every account may change everything on it (macOS's default for external disks)
    uid_t mountedBy = 0; ///< the account that mounted it (0: root, the system)
};

/** What differs between the Mac and this machine, as one value that the plan, root's text, the
    check and the console program take, so that the tests here run the Mac's rules too. */
struct PlatformRules
{
    const char* name; ///< "macOS" or "Linux", for test names and messages
    FixedLinks fixedLinks;
    uid_t firstPersonUid; ///< accounts of people start here (501 on macOS)
    gid_t administratorsGroup; ///< the group that may write /Applications and /Library/Logs (admin, 80)
    const char* systemDomain; ///< launchd's domain of the daemons ("system")
    const char* sessionDomain; ///< of an account's agents, before its uid ("gui/")
    const char* deviceAndInode; ///< root's command that prints a file's "DEVICE INODE" (stat's options differ)
    const char* privateFolder; ///< find's test that a folder is root's alone (0700, no ACL on a Mac)

    /** False when names in `folder` may differ in case only (macOS's default volumes): asked of
        the file system (pathconf's _PC_CASE_SENSITIVE) unless a test puts its own answer here. */
    std::function<bool (const std::string& folder)> caseSensitive;

    /** The volume `folder` lies on, as statfs answers on a Mac; here, where no volume ignores
        ownership nor records who mounted it, every volume is the system's, unless a test puts its
        own answer here. */
    std::function<VolumeFacts (const std::string& folder)> volumeOf;
    const char* linkText; ///< root's command that prints a link's text exactly, without a line feed
};

const PlatformRules& macRules();
const PlatformRules& linuxRules();

/** The rules of the platform this was built for: each program asks once, at its start, and hands
    them on; nothing below takes them by default. */
const PlatformRules& buildRules();

/** `path` with a leading fixed link replaced by its target. */
std::string resolveFixedLinks (const std::string& path, const FixedLinks& links);

/** The path an entry stands for in the removal: the one expansion, then, outside the home, the
    fixed links resolved. False where the entry has no path (see expandEntry). */
bool plannedPathFor (const std::string& entry, const std::string& home, std::string& out, const PlatformRules& rules);

/** Where the running bundle (normalised) is removed: in its folder with the system's fixed links
    resolved, as root enters it. */
std::string plannedBundlePath (const std::string& bundle, const PlatformRules& rules);

/** Nobody but root and the administrators (who may become root anyway) can change it: not
    writable by others, nor by a group other than the administrators' (macOS's admin, which owns
    /Applications and /Library/Logs with group write; root's group elsewhere). */
bool onlyAdministratorsMayChange (mode_t mode, gid_t group, const PlatformRules& rules);

/** The accounts of the administrators: the members of the rules' administrators' group, and the
    accounts whose own group it is; root is always one. */
std::vector<uid_t> administratorUids (const PlatformRules& rules);

/** An account of a person: uid from the rules' first, not nobody, with a home folder on disk. */
bool isPerson (const passwd& entry, const PlatformRules& rules);

/** The uids of every such account in the account database. */
std::vector<uid_t> personUids (const PlatformRules& rules);

/** The same among the given accounts, in their order. */
std::vector<uid_t> personUidsAmong (const std::vector<passwd>& accounts, const PlatformRules& rules);
} // namespace Kavrin
