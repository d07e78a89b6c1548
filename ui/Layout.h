#pragma once

#include "Catalogue.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstddef>

namespace Kavrin
{
/** The fixed grid of the main window. */
struct Grid
{
    int toggleWidth = 300;
    int toggleX = 38;
    int firstRowY = 110;
    int rowGap = 24;
    int toggleHeight = 25;
};

struct Layout
{
    juce::Rectangle<int> headerStrip, footerStrip, productsStrip, allToggle, uninstallButton, overlay;
    /** One entry per product in catalogue order; empty for products that are not shown. */
    std::array<juce::Rectangle<int>, numProducts> productRows;
};

/** Lays out a component of the given size. Strips are cut from a shrinking free area and never get
    a negative size; the tick-box rows keep their fixed positions whatever the size. */
Layout computeLayout (int width, int height, const std::array<bool, numProducts>& shown, const Grid& grid = {});
} // namespace Kavrin
