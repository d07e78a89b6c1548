#include "FileSystem.h"

#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace Kavrin
{
bool lexists (const std::string& path)
{
    struct stat info = {};
    return ::lstat (path.c_str(), &info) == 0;
}

std::string physicalPath (const std::string& path)
{
    std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (path.c_str(), nullptr), &std::free);
    return resolved != nullptr ? std::string (resolved.get()) : std::string();
}
} // namespace Kavrin
