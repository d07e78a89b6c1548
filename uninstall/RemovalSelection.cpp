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

bool sharedListAgrees (const SharedList& shared, const ProductStates& products, StatusMap& installed)
{
    for (int i = 0; i < shared.numOwners; ++i)
    {
        const auto& owner = products[(std::size_t) shared.owners[(std::size_t) i]];
        const bool ownerInstalled = installed[*owner.paths];

        const bool agrees = ownerInstalled ? owner.ticked
                                           : (! owner.ticked && installed[*shared.paths]);
        if (! agrees)
            return false;
    }

    return true;
}

void writeRemovalMarks (bool allTicked, const ProductStates& products,
                        StatusMap& installed, StatusMap& marks)
{
    marks[ka_all] = allTicked;

    for (const auto& p : products)
        marks[*p.paths] = p.ticked;

    for (const auto& shared : sharedLists())
        marks[*shared.paths] = sharedListAgrees (shared, products, installed) || allTicked;
}
} // namespace Kavrin
