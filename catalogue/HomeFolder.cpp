#include "HomeFolder.h"

#include "FileSystem.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Kavrin
{
bool isUsableHome (const std::string& path, uid_t owner)
{
    if (path.empty() || path[0] != '/' || path == "/")
        return false;

    struct stat info = {};
    if (::lstat (path.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != owner)
        return false;

    // "/home//ann", "/home/ann/" or a link anywhere above it would let the entries below the home
    // lead somewhere the account does not own.
    return physicalPath (path) == path;
}

std::string accountHome (uid_t uid)
{
    auto size = ::sysconf (_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer ((std::size_t) (size > 0 ? size : 16384));
    passwd entry {};
    passwd* found = nullptr;

    if (::getpwuid_r (uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr
        || found->pw_dir == nullptr)
        return {};

    const std::string home = found->pw_dir;
    return isUsableHome (home, uid) ? home : std::string();
}

std::string homeDirectory()
{
    const auto uid = ::getuid();

    if (const char* variable = std::getenv ("HOME"); variable != nullptr && isUsableHome (variable, uid))
        return variable;

    return accountHome (uid);
}
} // namespace Kavrin
