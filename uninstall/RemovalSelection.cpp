#include "RemovalSelection.h"

namespace Kavrin
{
bool allShouldBeTicked (const ProductStates& products)
{
    for (const auto& p : products)
        if (p.shown && p.enabled && ! p.ticked)
            return false;

    return true;
}

bool sharedListAgrees (const CatalogueList& shared, const ProductStates& products, StatusMap& installed)
{
    for (const auto index : shared.owners)
    {
        const auto& owner = products[index];
        const bool ownerInstalled = installed[*owner.paths];

        const bool agrees = ownerInstalled ? owner.ticked
                                           : (! owner.ticked && installed[shared.entries]);
        if (! agrees)
            return false;
    }

    return true;
}

void writeRemovalMarks (bool allTicked, const ProductStates& products,
                        StatusMap& installed, StatusMap& marks)
{
    marks[catalogueList (ListId::ka_all).entries] = allTicked;

    for (const auto& p : products)
        marks[*p.paths] = p.ticked;

    for (const auto* shared : sharedLists())
        marks[shared->entries] = sharedListAgrees (*shared, products, installed) || allTicked;
}
} // namespace Kavrin
