#pragma once

#include "EmbeddedAssets.h"

#include <juce_graphics/juce_graphics.h>

namespace Kavrin
{
/** A font of the given height from an embedded, zlib-compressed custom typeface. Every call decodes
    the blob anew; bytes after the end of the first compressed stream are ignored. */
juce::Font getFont (void const* data, unsigned long size, float height);
} // namespace Kavrin
