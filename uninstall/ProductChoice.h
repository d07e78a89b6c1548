#pragma once

#include "Catalogue.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace Kavrin
{
/** Products chosen by name, as on a command line; "all" chooses every product. */
struct ProductChoice
{
    std::array<bool, numProducts> chosen {};
    bool all = false;
};

/** The product a name means: its short name ("kps") or its displayed name, in any case. */
std::optional<std::size_t> findProduct (const std::string& name);

/** The names a command line may use, for a usage message: "kps, klp2d, …, templates or all". */
std::string validProductNames();

/** Reads product names; `unknown` receives the first name that means nothing. */
std::optional<ProductChoice> chooseProducts (const std::vector<std::string>& names, std::string& unknown);

/** The removal marks that ticking the chosen products would write in the window, with its rules:
    only an installed product can be ticked, "All" is ticked when every shown installed product is
    and something is installed (or with "all"), a shared list goes with the last of its installed owners, and the list of
    earlier releases always goes. `installed` is the status of every list, refreshed by the caller. */
StatusMap marksForChoice (const ProductChoice& choice, StatusMap& installed);
} // namespace Kavrin
