#pragma once

#include "Catalogue.h"

#include <string>

namespace Kavrin
{
/** Double-quotes `text` for the POSIX shell so that every character is taken literally:
    a backslash goes before each double quote, backslash, dollar sign and backtick. */
std::string quoteForShell (const std::string& text);

/** The escaping of one path for its trip through the here-document, the AppleScript string literal
    and the superuser's shell, each pass working on the result of the one before. */
std::string escapeRemovalPath (const std::string& path);

/** The one command line that hands the privileged runner a `do shell script ... with administrator
    privileges` statement: the services are unloaded when `kps_klp3d` is marked, every path of every
    marked list is removed, then every receipt of those lists is forgotten. Lists are visited in the
    map's key order and their entries in list order; the first "~" of a path becomes `home`. */
std::string buildRemovalCommand (const std::string& quotedRunnerPath, const StatusMap& marks,
                                 const std::string& home);
} // namespace Kavrin
