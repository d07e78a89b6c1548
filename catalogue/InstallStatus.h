#pragma once

#include "Catalogue.h"
#include "HomeFolder.h"

#include <string>

namespace Kavrin
{
/** True for an entry that lies in the user's home: "~" alone or beginning with "~/". */
bool isHomeEntry (const std::string& entry) noexcept;

/** The one expansion of a catalogue entry into the path that is tested and removed: only a leading
    "~/" (or "~" alone) means `home`, trailing slashes are dropped, nothing else is rewritten.
    Returns false, leaving `out` empty, for what has no path: a receipt identifier, a home entry
    while there is no usable home (`home` empty), or a relative name. */
bool expandEntry (const std::string& entry, const std::string& home, std::string& out);

/** The existence test of one entry: false for a receipt identifier or an entry that does not
    expand; otherwise the expanded path (into `path`, reused by the caller) exists, following
    symbolic links. Any failure counts as absent. */
bool entryExists (const std::string& entry, const std::string& home, std::string& path);

/** The number of on-disk entries of `list` that exist now (symbolic links followed; wildcards
    are not expanded). Receipt identifiers are never tested. */
int countExistingEntries (const PathList& list, const std::string& home);

/** True when the existing folder `folder` holds, below it, an existing entry of a list that belongs
    to a product not among `owners`: a folder kept there for that product, not for these. */
bool heldForOthers (const std::string& folder, const std::vector<std::size_t>& owners, const std::string& home);

/** Whether `list` counts as installed: at least one of its on-disk entries exists. For a list of a
    product, or a shared list, an entry that is a folder kept only because another product's entries
    lie in it does not count: once everything else of the list is gone, that folder stays for the
    other product and no longer makes this one installed. */
bool countsAsInstalled (const PathList& list, const std::string& home);

/** Sets every value of `status` from the disk, by countsAsInstalled. A key with no entries keeps
    its value. Nothing is cached between calls. */
void refreshInstallStatus (StatusMap& status);

/** The same, with the "~/" entries below `home` ("" : no home, and no "~/" entry counts). */
void refreshInstallStatus (StatusMap& status, const std::string& home);
} // namespace Kavrin
