#pragma once

#include "BundleProof.h"
#include "PlatformRules.h"

#include <functional>
#include <string>
#include <sys/types.h>

namespace Kavrin
{
/** What the plan needs to know of one path. */
struct FileFacts
{
    bool present = false; ///< the name is there, a link or not (lstat)
    bool link = false; ///< a symbolic link
    bool reachable = false; ///< something is there, links followed (stat)
    bool folder = false; ///< a folder, links followed
    uid_t owner = 0; ///< links followed, as a folder's checks need them
    gid_t group = 0;
    mode_t mode = 0;
    bool regularFile = false; ///< links followed
    unsigned long long device = 0, inode = 0; ///< the name's own (lstat), as stat(1) prints them; a bundle's as it was read
    BundleProof proof = BundleProof::notRead; ///< a bundle folder's Info.plist, read through that very folder
    std::string identifier = {}; ///< its CFBundleIdentifier, when identified
    uid_t linkOwner = 0; ///< a link's own owner (lstat)
    std::string linkText = {}; ///< a link's text, as readlink gives it
    VolumeFacts volume = {}; ///< a folder's volume
};

/** What the disk says of a path, a snapshot's or the disk's own now. */
using FactsOf = std::function<const FileFacts&(const std::string& path)>;
} // namespace Kavrin
