#include "ProductChoice.h"

#include "RemovalSelection.h"

#include <algorithm>
#include <cctype>

namespace Kavrin
{
namespace
{
std::string lowerCase (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return text;
}
} // namespace

std::optional<std::size_t> findProduct (const std::string& name)
{
    const auto wanted = lowerCase (name);

    for (std::size_t i = 0; i < numProducts; ++i)
        if (wanted == lowerCase (catalogueProducts()[i].shortName) || wanted == lowerCase (catalogueProducts()[i].name))
            return i;

    return std::nullopt;
}

std::string validProductNames()
{
    std::string names;
    for (const auto& product : catalogueProducts())
        names += std::string (names.empty() ? "" : ", ") + product.shortName;
    return names + " or all";
}

std::optional<ProductChoice> chooseProducts (const std::vector<std::string>& names, std::string& unknown)
{
    ProductChoice choice;

    for (const auto& name : names)
    {
        if (lowerCase (name) == "all")
        {
            choice.all = true;
            choice.chosen.fill (true);
        }
        else if (const auto index = findProduct (name))
        {
            choice.chosen[*index] = true;
        }
        else
        {
            unknown = name;
            return std::nullopt;
        }
    }

    return choice;
}

StatusMap marksForChoice (const ProductChoice& choice, StatusMap& installed)
{
    StatusMap marks;
    for (const auto& list : catalogueLists())
        marks[list.entries] = list.id == ListId::obsolete;

    ProductStates states;
    bool anyInstalled = false;
    for (std::size_t i = 0; i < numProducts; ++i)
    {
        const auto& product = catalogueProducts()[i];
        const bool isInstalled = installed[*product.paths];
        anyInstalled = anyInstalled || isInstalled;
        // As in the window, a product that is not on disk cannot be ticked.
        states[i] = { product.paths, product.shown, isInstalled, choice.chosen[i] && isInstalled };
    }

    // "All" ticks itself in the window when nothing shown is installed; from a terminal it is
    // never implied while nothing at all is installed.
    writeRemovalMarks (choice.all || (anyInstalled && allShouldBeTicked (states)), states, installed, marks);
    return marks;
}
} // namespace Kavrin
