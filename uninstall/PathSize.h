#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Kavrin
{
/** A file as the kernel knows it: device and inode. */
using FileIdentity = std::pair<unsigned long long, unsigned long long>;

/** A folder below a measured path that could not be read, and why. */
struct UnreadFolder
{
    std::string folder, why;
};

/** What lies at and below one path: the apparent size of its regular files. */
struct PathSize
{
    bool measured = false; ///< false: nothing there, or a folder on the way is a link or cannot be entered
    unsigned long long bytes = 0; ///< each file (device and inode) counted once
    std::vector<std::pair<FileIdentity, unsigned long long>> files = {}; ///< each regular file once with its size, by identity, to count files once across paths
    std::vector<UnreadFolder> unreadable = {}; ///< counted as far as they could be read
};

/** Measures `path` (absolute) without following any link: each folder on the way is entered from
    "/" without following one, the path itself is not followed, nor is anything below it. Only its
    own volume is counted: a folder of another device below it (a mount) is left out. */
PathSize measurePath (const std::string& path);

/** measurePath for each of `paths` ("" is not measured), with the same guarantees, faster: the
    folders on the way that one path shares with the one before are entered once, and a folder
    measured earlier in the batch is not walked again inside a later one. */
std::vector<PathSize> measurePaths (const std::vector<std::string>& paths);

/** The bytes of these paths, each file counted once however many of them hold it. */
unsigned long long bytesOnce (const std::vector<const PathSize*>& sizes);
} // namespace Kavrin
