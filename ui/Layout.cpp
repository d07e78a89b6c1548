#include "Layout.h"

namespace Kavrin
{
Layout computeLayout (int width, int height, const std::array<bool, numProducts>& shown, const Grid& grid)
{
    Layout layout;
    juce::Rectangle<int> area (0, 0, width, height);

    layout.headerStrip = area.removeFromTop (77);
    layout.footerStrip = area.removeFromBottom (32);
    area.removeFromTop (20);
    area.removeFromLeft (20);
    area.removeFromRight (20);
    layout.productsStrip = area.removeFromTop (350);

    layout.allToggle = { grid.toggleX, grid.firstRowY, grid.toggleWidth, grid.toggleHeight };

    int row = 1;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i])
            layout.productRows[i] = { grid.toggleX, grid.firstRowY + row++ * (grid.rowGap + grid.toggleHeight),
                                      grid.toggleWidth, grid.toggleHeight };

    area.removeFromTop (10);
    area.removeFromBottom (15);
    layout.uninstallButton = area.removeFromRight (160);
    layout.overlay = { 0, 0, width, height };
    return layout;
}
} // namespace Kavrin
