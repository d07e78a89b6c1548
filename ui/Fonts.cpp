#include "Fonts.h"

namespace Kavrin
{
juce::Font getFont (void const* data, unsigned long size, float height)
{
    juce::MemoryInputStream stream (data, (size_t) size, false);
    juce::Font font (juce::Typeface::Ptr (new juce::CustomTypeface (stream)));
    font.setHeight (height);
    return font;
}
} // namespace Kavrin
