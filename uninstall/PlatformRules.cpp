#include "PlatformRules.h"

#include "FileSystem.h"
#include "InstallStatus.h"
#include "PathText.h"

#include <algorithm>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <sys/mount.h>
#endif

namespace Kavrin
{
namespace
{
bool fileSystemIsCaseSensitive (const std::string& folder)
{
#if defined(_PC_CASE_SENSITIVE)
    // 0 on a case-insensitive volume; -1 (no answer) counts as sensitive, the strict side.
    return ::pathconf (folder.c_str(), _PC_CASE_SENSITIVE) != 0;
#else
    (void) folder;
    return true;
#endif
}

VolumeFacts volumeFacts (const std::string& folder)
{
#if defined(__APPLE__)
    struct statfs info = {};
    // No answer counts as a volume others may change: the strict side.
    if (::statfs (folder.c_str(), &info) != 0)
        return { true, 0 };
    return { (info.f_flags & MNT_IGNORE_OWNERSHIP) != 0, info.f_owner };
#else
    (void) folder;
    return {};
#endif
}
} // namespace

const PlatformRules& macRules()
{
    static const PlatformRules rules { "macOS", { { "/tmp", "/private/tmp" }, { "/var", "/private/var" }, { "/etc", "/private/etc" } }, 501, 80, "system", "gui/", "/usr/bin/stat -f '%d %i'", "-user 0 -perm 0700 ! -acl", fileSystemIsCaseSensitive, volumeFacts, "/usr/bin/readlink -n" };
    return rules;
}

// The view's launchctl stand-in keeps launchd's domains, so the same text runs here.
const PlatformRules& linuxRules()
{
    static const PlatformRules rules { "Linux", {}, 1000, 0, "system", "gui/", "/usr/bin/stat -c '%d %i'", "-user 0 -perm 0700", fileSystemIsCaseSensitive, volumeFacts, "/usr/bin/readlink -n" };
    return rules;
}

const PlatformRules& buildRules()
{
#if defined(__APPLE__)
    return macRules();
#else
    return linuxRules();
#endif
}

std::string resolveFixedLinks (const std::string& path, const FixedLinks& links)
{
    for (const auto& [link, target] : links)
        if (path == link || isBelow (path, link))
            return target + path.substr (link.size());
    return path;
}

bool plannedPathFor (const std::string& entry, const std::string& home, std::string& out, const PlatformRules& rules)
{
    if (! expandEntry (entry, home, out))
        return false;
    if (! isHomeEntry (entry))
        out = resolveFixedLinks (out, rules.fixedLinks);
    return true;
}

std::string plannedBundlePath (const std::string& bundle, const PlatformRules& rules)
{
    const auto folder = resolveFixedLinks (parentOf (bundle), rules.fixedLinks);
    return folder + (folder == "/" ? "" : "/") + bundle.substr (bundle.rfind ('/') + 1);
}

bool onlyAdministratorsMayChange (mode_t mode, gid_t group, const PlatformRules& rules)
{
    return (mode & S_IWOTH) == 0 && ((mode & S_IWGRP) == 0 || group == rules.administratorsGroup);
}

std::vector<uid_t> administratorUids (const PlatformRules& rules)
{
    std::vector<uid_t> uids { 0 };
    const auto add = [&uids] (uid_t uid) {
        if (std::find (uids.begin(), uids.end(), uid) == uids.end())
            uids.push_back (uid);
    };
    std::vector<std::string> members;
    if (const auto* group = ::getgrgid (rules.administratorsGroup); group != nullptr && group->gr_mem != nullptr)
        for (auto** member = group->gr_mem; *member != nullptr; ++member)
            members.emplace_back (*member);
    for (const auto& name : members)
        if (const auto* entry = ::getpwnam (name.c_str()))
            add (entry->pw_uid);
    ::setpwent();
    while (const auto* entry = ::getpwent())
        if (entry->pw_gid == rules.administratorsGroup)
            add (entry->pw_uid);
    ::endpwent();
    return uids;
}

bool isPerson (const passwd& entry, const PlatformRules& rules)
{
    if (entry.pw_uid < rules.firstPersonUid || entry.pw_uid == (uid_t) 65534 || entry.pw_uid == (uid_t) -2
        || std::string (entry.pw_name) == "nobody" || entry.pw_dir == nullptr || entry.pw_dir[0] == 0)
        return false;

    // An account without a home folder on disk is no one's to clean up.
    return lexists (entry.pw_dir);
}

std::vector<uid_t> personUidsAmong (const std::vector<passwd>& accounts, const PlatformRules& rules)
{
    std::vector<uid_t> uids;
    for (const auto& entry : accounts)
        if (isPerson (entry, rules))
            uids.push_back (entry.pw_uid);
    return uids;
}

std::vector<uid_t> personUids (const PlatformRules& rules)
{
    std::vector<uid_t> uids;
    ::setpwent();
    while (const auto* entry = ::getpwent())
        if (isPerson (*entry, rules))
            uids.push_back (entry->pw_uid);
    ::endpwent();
    return uids;
}
} // namespace Kavrin
