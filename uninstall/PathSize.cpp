#include "PathSize.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Kavrin
{
namespace
{
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

using Files = std::vector<std::pair<FileIdentity, unsigned long long>>;

void addFile (const struct stat& info, PathSize& size)
{
    size.files.emplace_back (FileIdentity (info.st_dev, info.st_ino), (unsigned long long) info.st_size);
}

// Files are gathered as met, then each counted once: sorting a flat list costs far less than a
// tree node per file.
unsigned long long countOnce (Files& files)
{
    std::sort (files.begin(), files.end());
    files.erase (std::unique (files.begin(), files.end(), [] (const auto& a, const auto& b) { return a.first == b.first; }), files.end());
    unsigned long long bytes = 0;
    for (const auto& f : files)
        bytes += f.second;
    return bytes;
}

// What one measurement of a batch may take from the others: the results of folders already
// measured, by their identity, so that a folder that holds another planned path walks it once.
using Measured = std::map<FileIdentity, const PathSize*>;

void addMeasured (const PathSize& inside, PathSize& size)
{
    size.files.insert (size.files.end(), inside.files.begin(), inside.files.end());
    size.unreadable.insert (size.unreadable.end(), inside.unreadable.begin(), inside.unreadable.end());
}

// Walks the folder `name` in `parent`: one descriptor per level (the listing's own), its names read
// whole first so that nothing changes under the listing while the folders below are walked.
// Returns the identity of the folder it walked, if it did.
std::optional<FileIdentity> walk (int parent, const std::string& name, const std::string& shown, dev_t device,
                                  std::set<FileIdentity>& folders, const Measured& measured, PathSize& size)
{
    const int fd = ::openat (parent, name.c_str(), folderFlags);
    if (fd < 0)
    {
        // Another volume's folder is left out, readable or not.
        const int why = errno;
        struct stat info = {};
        if (::fstatat (parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? info.st_dev == device : errno != ENOENT)
            size.unreadable.push_back ({ shown, std::strerror (why) });
        return std::nullopt;
    }
    struct stat self = {};
    // The folder may have been swapped for another volume's since it was looked at; a folder seen
    // twice (a Mac's folder hard link) is walked once.
    if (::fstat (fd, &self) != 0 || self.st_dev != device || ! folders.insert ({ self.st_dev, self.st_ino }).second)
    {
        ::close (fd);
        return std::nullopt;
    }
    if (const auto done = measured.find ({ self.st_dev, self.st_ino }); done != measured.end())
    {
        ::close (fd);
        addMeasured (*done->second, size);
        return std::nullopt;
    }

    DIR* listing = ::fdopendir (fd);
    if (listing == nullptr)
    {
        size.unreadable.push_back ({ shown, std::strerror (errno) });
        ::close (fd);
        return std::nullopt;
    }
    std::vector<std::pair<std::string, unsigned char>> names;
    for (;;)
    {
        errno = 0;
        const auto* entry = ::readdir (listing);
        if (entry == nullptr)
        {
            if (errno != 0)
                size.unreadable.push_back ({ shown, std::strerror (errno) });
            break;
        }
        if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
            names.emplace_back (entry->d_name, entry->d_type);
    }

    for (const auto& [n, type] : names)
    {
        // The listing's type spares asking: a link counts nothing, and a folder is asked once
        // opened (without following a link, its volume compared there).
        if (type == DT_LNK)
            continue;
        if (type == DT_DIR)
        {
            walk (fd, n, shown + "/" + n, device, folders, measured, size);
            continue;
        }
        struct stat info = {};
        if (::fstatat (fd, n.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        if (S_ISREG (info.st_mode))
            addFile (info, size);
        else if (S_ISDIR (info.st_mode) && info.st_dev == device)
            walk (fd, n, shown + "/" + n, device, folders, measured, size);
    }
    ::closedir (listing);
    return FileIdentity (self.st_dev, self.st_ino);
}

// The names of an absolute path, or none when it is not one or holds "." or "..".
std::vector<std::string> namesOf (const std::string& path)
{
    std::vector<std::string> names;
    for (std::size_t at = 0; at < path.size();)
    {
        const auto end = std::min (path.find ('/', at), path.size());
        if (end > at)
            names.push_back (path.substr (at, end - at));
        at = end + 1;
    }
    if (path.empty() || path[0] != '/')
        return {};
    for (const auto& n : names)
        if (n == "." || n == "..")
            return {};
    return names;
}

// The folders on the way to the path measured last, each entered from the one above without
// following a link: the next path enters only the folders it does not share with it.
class Way
{
public:
    Way() : root (::open ("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~Way()
    {
        closeFrom (0);
        if (root >= 0)
            ::close (root);
    }
    Way (const Way&) = delete;
    Way& operator= (const Way&) = delete;

    /** The descriptor of the folder that holds the last of `names`, or -1. */
    int enter (const std::vector<std::string>& names)
    {
        const auto depth = names.size() - 1;
        std::size_t shared = 0;
        while (shared < open.size() && shared < depth && open[shared].first == names[shared])
            ++shared;
        closeFrom (shared);
        int folder = open.empty() ? root : open.back().second;
        for (std::size_t i = shared; folder >= 0 && i < depth; ++i)
        {
            folder = ::openat (folder, names[i].c_str(), folderFlags);
            if (folder >= 0)
                open.emplace_back (names[i], folder);
        }
        return folder;
    }

private:
    void closeFrom (std::size_t level)
    {
        while (open.size() > level)
        {
            ::close (open.back().second);
            open.pop_back();
        }
    }

    int root;
    std::vector<std::pair<std::string, int>> open;
};

// `walked`: the folder the path named, as it was walked.
PathSize measure (Way& way, const std::string& path, const Measured& measured, std::optional<FileIdentity>& walked)
{
    PathSize size;
    const auto names = namesOf (path);
    if (names.empty())
        return size;
    const int folder = way.enter (names);
    if (folder < 0)
        return size;

    struct stat info = {};
    if (::fstatat (folder, names.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
    {
        size.measured = true;
        if (S_ISREG (info.st_mode))
            addFile (info, size);
        else if (S_ISDIR (info.st_mode))
        {
            std::set<FileIdentity> folders;
            walked = walk (folder, names.back(), path, info.st_dev, folders, measured, size);
        }
    }
    size.bytes = countOnce (size.files);
    return size;
}
} // namespace

PathSize measurePath (const std::string& path)
{
    Way way;
    std::optional<FileIdentity> walked;
    return measure (way, path, {}, walked);
}

std::vector<PathSize> measurePaths (const std::vector<std::string>& paths)
{
    std::vector<PathSize> sizes (paths.size());
    Way way;
    Measured measured;
    for (std::size_t i = 0; i < paths.size(); ++i)
    {
        if (paths[i].empty())
            continue;
        std::optional<FileIdentity> walked;
        sizes[i] = measure (way, paths[i], measured, walked);
        // A folder walked from where it is stands for itself wherever a later walk meets it (a
        // folder that goes holds entries planned before it, deepest first).
        if (walked)
            measured.emplace (*walked, &sizes[i]);
    }
    return sizes;
}

unsigned long long bytesOnce (const std::vector<const PathSize*>& sizes)
{
    Files all;
    for (const auto* s : sizes)
        all.insert (all.end(), s->files.begin(), s->files.end());
    return countOnce (all);
}
} // namespace Kavrin
