#pragma once

#include "Catalogue.h"

#include <array>

namespace Kavrin
{
/** What the selection needs to know of one product record at the moment of a click. */
struct ProductState
{
    const PathList* paths = nullptr;
    bool shown = false;
    bool enabled = false;
    bool ticked = false;
};

using ProductStates = std::array<ProductState, numProducts>;

/** "All" is ticked exactly when every shown, enabled product is ticked (also when there is none). */
bool allShouldBeTicked (const ProductStates& products);

/** The shared rule: every owner of `shared` is installed and ticked, or is neither installed nor
    ticked while the shared list itself is still installed. */
bool sharedListAgrees (const CatalogueList& shared, const ProductStates& products, StatusMap& installed);

/** Rewrites the removal marks from the ticks: `ka_all` from "All", each product's list from its
    tick, then the shared lists by the shared rule or "All". `obsolete` and `tester` are left alone. */
void writeRemovalMarks (bool allTicked, const ProductStates& products,
                        StatusMap& installed, StatusMap& marks);
} // namespace Kavrin
