#pragma once

#include <string>
#include <sys/types.h>

namespace Kavrin
{
/** A home folder that root may be pointed at: an absolute path, an existing folder (not a link)
    owned by `owner`, not "/", and its own canonical path. */
bool isUsableHome (const std::string& path, uid_t owner);

/** The home of the account `uid` from the account database, or "" when it does not qualify. */
std::string accountHome (uid_t uid);

/** The current user's home: $HOME when it qualifies, otherwise the account database's home when
    that qualifies, otherwise "" (and then no "~/" entry takes part in anything). The status
    refresh, the removal command and the check afterwards all take the home from here. */
std::string homeDirectory();
} // namespace Kavrin
