// kavrin-casefold BACKING MOUNTPOINT: shows the folder BACKING at MOUNTPOINT as a Mac's default
// volume shows its files: names are found ignoring ASCII case, kept as first spelt, and no two
// names in a folder may differ only in case. The case tests run on it here, since no Linux file
// system we can mount without a device keeps case yet ignores it.
//
// Everything is done on the backing folder through one descriptor and paths relative to it, spelt
// as the backing stores them; `resolve` turns the kernel's spelling into that one.

#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{
int backing = -1;

bool sameIgnoringAsciiCase (const char* a, const char* b)
{
    const auto lower = [] (unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (lower ((unsigned char) *a) != lower ((unsigned char) *b))
            return false;
    return *a == *b;
}

std::string join (const std::string& folder, const std::string& name)
{
    return folder == "." ? name : folder + "/" + name;
}

/** The stored spelling of `name` in `folder` (a backing path): the exact name when it is there,
    otherwise the first entry equal to it ignoring ASCII case. Empty, with errno set, when none. */
std::string storedName (const std::string& folder, const std::string& name)
{
    struct stat info;
    if (::fstatat (backing, join (folder, name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return name;
    if (errno != ENOENT)
        return {};

    const int fd = ::openat (backing, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir (fd);
    if (dir == nullptr)
    {
        if (fd >= 0)
            ::close (fd);
        return {};
    }
    std::string found;
    while (const auto* entry = ::readdir (dir))
    {
        if (sameIgnoringAsciiCase (entry->d_name, name.c_str()))
        {
            found = entry->d_name;
            break;
        }
    }
    ::closedir (dir);
    errno = found.empty() ? ENOENT : 0;
    return found;
}

std::vector<std::string> componentsOf (const char* path)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char* c = path;; ++c)
    {
        if (*c == '/' || *c == 0)
        {
            if (! part.empty())
                parts.push_back (part);
            part.clear();
            if (*c == 0)
                return parts;
        }
        else
        {
            part += *c;
        }
    }
}

/** The backing path of an existing `path`, in stored spelling; -errno when a component is missing. */
int resolve (const char* path, std::string& out)
{
    out = ".";
    for (const auto& part : componentsOf (path))
    {
        const auto stored = storedName (out, part);
        if (stored.empty())
            return -errno;
        out = join (out, stored);
    }
    return 0;
}

/** Where a new `path` would go in the backing: its folder resolved, its name as given, and the
    stored spelling of an entry that already holds the name in some case (empty when none). */
struct Place
{
    std::string folder, name, taken;
    std::string path() const { return join (folder, name); }
};

int placeFor (const char* path, Place& out)
{
    auto parts = componentsOf (path);
    if (parts.empty())
        return -EBUSY;
    out.name = parts.back();
    parts.pop_back();

    out.folder = ".";
    for (const auto& part : parts)
    {
        const auto stored = storedName (out.folder, part);
        if (stored.empty())
            return -errno;
        out.folder = join (out.folder, stored);
    }
    out.taken = storedName (out.folder, out.name);
    return out.taken.empty() && errno != ENOENT ? -errno : 0;
}

/** A place for something new: EEXIST when the name is taken in any case, as the Mac refuses a
    second spelling. The kernel looks every such name up first, so this answers only a race. */
int freePlaceFor (const char* path, Place& out)
{
    if (const int error = placeFor (path, out))
        return error;
    return out.taken.empty() ? 0 : -EEXIST;
}

/** Gives what was just made at `place` to the caller, as a real file system would (the group stays
    the folder's under a set-group-ID folder); undoes the making when it cannot. */
int giveToCaller (const Place& made)
{
    const auto place = made.path();
    const auto* caller = ::fuse_get_context();
    struct stat parent;
    gid_t gid = caller->gid;
    if (::fstatat (backing, made.folder.c_str(), &parent, 0) == 0 && (parent.st_mode & S_ISGID) != 0)
        gid = (gid_t) -1;
    if (caller->uid == ::geteuid() && (gid == (gid_t) -1 || gid == ::getegid()))
        return 0;
    if (::fchownat (backing, place.c_str(), caller->uid, gid, AT_SYMLINK_NOFOLLOW) == 0)
        return 0;

    const int error = errno;
    struct stat info;
    const bool isFolder = ::fstatat (backing, place.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR (info.st_mode);
    ::unlinkat (backing, place.c_str(), isFolder ? AT_REMOVEDIR : 0);
    return -error;
}

int result (int status)
{
    return status < 0 ? -errno : 0;
}

// The operations, named as the calls they stand for.
namespace Op
{
void* init (fuse_conn_info*, fuse_config* config)
{
    // The tests must see what the backing holds at each moment, so the kernel keeps nothing.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    // Two spellings of one name are one file: stat answers the backing's inode for both.
    config->use_ino = 1;
    // The library's hiding of an open file it would replace renames it by the name it was opened
    // with, which for a rename to another case of itself is the source: remove at once instead,
    // and take open files by their descriptor (no path once unlinked), as the Mac does.
    config->hard_remove = 1;
    config->nullpath_ok = 1;
    return nullptr;
}

int getattr (const char* path, struct stat* info, fuse_file_info* file)
{
    if (file != nullptr)
        return result (::fstat ((int) file->fh, info));
    std::string place;
    if (const int error = resolve (path, place))
        return error;
    return result (::fstatat (backing, place.c_str(), info, AT_SYMLINK_NOFOLLOW));
}

int readlink (const char* path, char* buffer, size_t size)
{
    std::string place;
    if (const int error = resolve (path, place))
        return error;
    const auto length = ::readlinkat (backing, place.c_str(), buffer, size - 1);
    if (length < 0)
        return -errno;
    buffer[length] = 0;
    return 0;
}

int mknod (const char* path, mode_t mode, dev_t device)
{
    Place place;
    if (const int error = freePlaceFor (path, place))
        return error;
    if (::mknodat (backing, place.path().c_str(), mode, device) != 0)
        return -errno;
    return giveToCaller (place);
}

int mkdir (const char* path, mode_t mode)
{
    Place place;
    if (const int error = freePlaceFor (path, place))
        return error;
    if (::mkdirat (backing, place.path().c_str(), mode) != 0)
        return -errno;
    return giveToCaller (place);
}

int unlink (const char* path)
{
    std::string place;
    if (const int error = resolve (path, place))
        return error;
    return result (::unlinkat (backing, place.c_str(), 0));
}

int rmdir (const char* path)
{
    std::string place;
    if (const int error = resolve (path, place))
        return error;
    return result (::unlinkat (backing, place.c_str(), AT_REMOVEDIR));
}

int symlink (const char* target, const char* path)
{
    Place place;
    if (const int error = freePlaceFor (path, place))
        return error;
    if (::symlinkat (target, backing, place.path().c_str()) != 0)
        return -errno;
    return giveToCaller (place);
}

int rename (const char* from, const char* to, unsigned int flags)
{
    std::string source;
    if (const int error = resolve (from, source))
        return error;
    Place target;
    if (const int error = placeFor (to, target))
        return error;
    if (target.taken.empty())
        return result (::renameat2 (backing, source.c_str(), backing, target.path().c_str(), flags));

    // The new name is taken in some case: by the source itself (a new spelling of its own name), or
    // by another entry, which is replaced as POSIX says and then takes the spelling given.
    const auto existing = join (target.folder, target.taken);
    if (existing != source)
    {
        if (::renameat2 (backing, source.c_str(), backing, existing.c_str(), flags) != 0)
            return -errno;
        if ((flags & RENAME_EXCHANGE) != 0)
            return 0;
    }
    if (target.taken == target.name)
        return 0;
    return result (::renameat (backing, existing.c_str(), backing, target.path().c_str()));
}

int link (const char* from, const char* to)
{
    std::string source;
    if (const int error = resolve (from, source))
        return error;
    Place place;
    if (const int error = freePlaceFor (to, place))
        return error;
    return result (::linkat (backing, source.c_str(), backing, place.path().c_str(), 0));
}

int chmod (const char* path, mode_t mode, fuse_file_info* file)
{
    if (file != nullptr)
        return result (::fchmod ((int) file->fh, mode));
    std::string place;
    if (const int error = resolve (path, place))
        return error;
    return result (::fchmodat (backing, place.c_str(), mode, 0));
}

int chown (const char* path, uid_t uid, gid_t gid, fuse_file_info* file)
{
    if (file != nullptr)
        return result (::fchown ((int) file->fh, uid, gid));
    std::string place;
    if (const int error = resolve (path, place))
        return error;
    return result (::fchownat (backing, place.c_str(), uid, gid, AT_SYMLINK_NOFOLLOW));
}

int truncate (const char* path, off_t size, fuse_file_info* file)
{
    if (file != nullptr)
        return result (::ftruncate ((int) file->fh, size));
    std::string place;
    if (const int error = resolve (path, place))
        return error;
    const int fd = ::openat (backing, place.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    const int status = result (::ftruncate (fd, size));
    ::close (fd);
    return status;
}

int open (const char* path, fuse_file_info* file)
{
    std::string place;
    if (const int error = resolve (path, place))
        return error;
    const int fd = ::openat (backing, place.c_str(), file->flags | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    file->fh = (uint64_t) fd;
    return 0;
}

int create (const char* path, mode_t mode, fuse_file_info* file)
{
    Place place;
    if (const int error = freePlaceFor (path, place))
        return error;
    const int fd = ::openat (backing, place.path().c_str(), file->flags | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return -errno;
    if (const int error = giveToCaller (place))
    {
        ::close (fd);
        return error;
    }
    file->fh = (uint64_t) fd;
    return 0;
}

int read (const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file)
{
    const auto count = ::pread ((int) file->fh, buffer, size, offset);
    return count < 0 ? -errno : (int) count;
}

int write (const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* file)
{
    const auto count = ::pwrite ((int) file->fh, buffer, size, offset);
    return count < 0 ? -errno : (int) count;
}

int statfs (const char*, struct statvfs* info)
{
    return result (::fstatvfs (backing, info));
}

int release (const char*, fuse_file_info* file)
{
    ::close ((int) file->fh);
    return 0;
}

int fsync (const char*, int dataOnly, fuse_file_info* file)
{
    return result (dataOnly != 0 ? ::fdatasync ((int) file->fh) : ::fsync ((int) file->fh));
}

int access (const char* path, int mode)
{
    std::string place;
    if (const int error = resolve (path, place))
        return error;
    return result (::faccessat (backing, place.c_str(), mode, 0));
}

int utimens (const char* path, const struct timespec times[2], fuse_file_info* file)
{
    if (file != nullptr)
        return result (::futimens ((int) file->fh, times));
    std::string place;
    if (const int error = resolve (path, place))
        return error;
    return result (::utimensat (backing, place.c_str(), times, AT_SYMLINK_NOFOLLOW));
}

// A folder is read through the descriptor opened here: with nullpath_ok the library may pass no path.
int opendir (const char* path, fuse_file_info* file)
{
    std::string place;
    if (const int error = resolve (path, place))
        return error;
    const int fd = ::openat (backing, place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir (fd);
    if (dir == nullptr)
    {
        const int error = errno;
        if (fd >= 0)
            ::close (fd);
        return -error;
    }
    file->fh = (uint64_t) (uintptr_t) dir;
    return 0;
}

int readdir (const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* file, fuse_readdir_flags)
{
    auto* dir = (DIR*) (uintptr_t) file->fh;
    ::rewinddir (dir);
    // Each name as the backing stores it: the spelling it was made or last renamed with.
    while (const auto* entry = ::readdir (dir))
    {
        struct stat info
        {};
        info.st_ino = entry->d_ino;
        info.st_mode = (mode_t) (DTTOIF (entry->d_type));
        if (fill (buffer, entry->d_name, &info, 0, (fuse_fill_dir_flags) 0) != 0)
            break;
    }
    return 0;
}

int releasedir (const char*, fuse_file_info* file)
{
    ::closedir ((DIR*) (uintptr_t) file->fh);
    return 0;
}
} // namespace Op
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: kavrin-casefold BACKING MOUNTPOINT\n");
        return 64;
    }
    backing = ::open (argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (backing < 0)
    {
        std::fprintf (stderr, "kavrin-casefold: cannot open %s: %s\n", argv[1], std::strerror (errno));
        return 1;
    }
    // The kernel has already applied the caller's umask to every mode it sends.
    ::umask (0);

    fuse_operations operations {};
    operations.init = Op::init;
    operations.getattr = Op::getattr;
    operations.readlink = Op::readlink;
    operations.mknod = Op::mknod;
    operations.mkdir = Op::mkdir;
    operations.unlink = Op::unlink;
    operations.rmdir = Op::rmdir;
    operations.symlink = Op::symlink;
    operations.rename = Op::rename;
    operations.link = Op::link;
    operations.chmod = Op::chmod;
    operations.chown = Op::chown;
    operations.truncate = Op::truncate;
    operations.open = Op::open;
    operations.create = Op::create;
    operations.read = Op::read;
    operations.write = Op::write;
    operations.statfs = Op::statfs;
    operations.release = Op::release;
    operations.fsync = Op::fsync;
    operations.access = Op::access;
    operations.utimens = Op::utimens;
    operations.opendir = Op::opendir;
    operations.readdir = Op::readdir;
    operations.releasedir = Op::releasedir;

    // The kernel checks the modes (default_permissions). Root's mount lets every account in, as the
    // tests' accounts and root's shell share a folder; another account may only reach its own.
    std::string options = "default_permissions,fsname=kavrin-casefold,subtype=kavrin-casefold";
    if (::geteuid() == 0)
        options += ",allow_other";
    std::vector<char*> arguments { argv[0], const_cast<char*> ("-f"), const_cast<char*> ("-s"),
                                   const_cast<char*> ("-o"), options.data(), argv[2] };
    return ::fuse_main ((int) arguments.size(), arguments.data(), &operations, nullptr);
}
