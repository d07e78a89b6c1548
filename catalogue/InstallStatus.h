#pragma once

#include "Catalogue.h"

#include <string>

namespace Kavrin
{
/** The current user's home directory as the framework resolves "~", with no trailing slash. */
std::string homeDirectory();

/** Writes the entry as an absolute path into `out`, by the framework's rule for file names:
    a leading "~" followed by "/" (or alone) becomes `home`, a relative name is taken from the
    working directory, and trailing slashes go (except for "/" itself). */
void makeAbsolutePath (const std::string& entry, const std::string& home, std::string& out);

/** The existence test of one entry: false for a receipt identifier; otherwise the entry made
    absolute (into `path`, reused by the caller) exists, following symbolic links. */
bool entryExists (const std::string& entry, const std::string& home, std::string& path);

/** The number of on-disk entries of `list` that exist now (symbolic links followed; wildcards
    are not expanded). Receipt identifiers are never tested. */
int countExistingEntries (const PathList& list, const std::string& home);

/** Sets every value of `status` from the disk: true when at least one on-disk entry of its key
    exists. A key with no entries keeps its value. Nothing is cached between calls. */
void refreshInstallStatus (StatusMap& status);
} // namespace Kavrin
