#pragma once

#include <string>

namespace Kavrin
{
/** The name itself is there, a link or not (lstat). */
bool lexists (const std::string& path);

/** The path with every link and "." or ".." resolved, as the kernel finds it, or "" (errno set)
    when some part of it cannot be resolved. */
std::string physicalPath (const std::string& path);
} // namespace Kavrin
