#pragma once

#include <string>

namespace Kavrin
{
/** Plain text operations on absolute paths, which the plan and the check share. */
inline bool endsWith (const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare (text.size() - end.size(), end.size(), end) == 0;
}

/** `path` lies inside `folder` (not the folder itself). */
inline bool isBelow (const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() + 1 && path.compare (0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

/** The folder that holds `path`; "/" for what lies right below the root. */
inline std::string parentOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == 0 || slash == std::string::npos ? std::string ("/") : path.substr (0, slash);
}
} // namespace Kavrin
