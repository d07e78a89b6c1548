#pragma once

#include "Catalogue.h"

#include <string>
#include <vector>

namespace Kavrin::Simulation
{
/** True for entries that are installed as folders (bundles, applications, plain folders), false
    for documents, property lists and the literal "/tmp/LIPC_*". */
bool isFolder (const std::string& absolutePath);

/** A look-alike beside the entry that no list names: "<stem> copy<extension>" in the same folder. */
std::string decoyFor (const std::string& absolutePath);

/** Creates every on-disk entry of `list` as what it is: folders with a file inside, files with a
    line of text. With `decoys`, also a look-alike file or folder beside each entry. Entries outside
    /Library, /Applications, /tmp and the home are skipped. Returns the decoys it made.
    Refuses (throws) outside the private filesystem view. */
std::vector<std::string> layOut (const PathList& list, bool decoys);

/** True inside the private filesystem view that kavrin-sandbox makes. */
bool insideSandbox();
} // namespace Kavrin::Simulation
