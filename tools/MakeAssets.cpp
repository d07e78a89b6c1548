// Remakes the embedded assets in resources/: the two typefaces in JUCE's custom-typeface format,
// each one zlib stream, and the 450 x 70 logo. Deterministic: the same fonts give the same bytes.
// usage: kavrin-make-assets OUTPUT.cpp

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
const char* const melbourneSource = "/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf";
const char* const dinSource = "/usr/share/fonts/truetype/opendin/OSP-DIN.ttf";

juce::Typeface::Ptr loadTypeface (const char* path)
{
    juce::MemoryBlock data;
    if (! juce::File (path).loadFileAsData (data) || data.isEmpty())
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

// Printable ASCII and the copyright sign, under the name the program knows the typeface by.
juce::MemoryBlock serialise (juce::Typeface& source, const juce::String& name)
{
    juce::CustomTypeface typeface;
    typeface.setCharacteristics (name, source.getAscent(), true, false, ' ');
    typeface.addGlyphsFromOtherTypeface (source, ' ', 95);
    typeface.addGlyphsFromOtherTypeface (source, 0xa9, 1);

    // writeToStream compresses by itself: one zlib stream at the default level.
    juce::MemoryOutputStream compressed;
    typeface.writeToStream (compressed);
    return compressed.getMemoryBlock();
}

juce::MemoryBlock drawLogo (juce::Typeface::Ptr din)
{
    juce::Image logo (juce::Image::ARGB, 450, 70, true);
    {
        juce::Graphics g (logo);
        juce::Font font (din);

        font.setHeight (34.0f);
        g.setFont (font);
        g.setColour (juce::Colours::white);
        g.drawText ("KAVRIN", 20, 0, 140, 70, juce::Justification::centredLeft, false);
        g.setColour (juce::Colour (0xffdd8f2c));
        const int x = 20 + juce::roundToInt (font.getStringWidthFloat ("KAVRIN")) + 2;
        g.drawText ("-360", x, 0, 90, 70, juce::Justification::centredLeft, false);

        font.setHeight (20.0f);
        font.setExtraKerningFactor (0.12f);
        g.setFont (font);
        g.setColour (juce::Colour (0xff9a9a9a));
        g.drawText ("UNINSTALL", 280, 0, 150, 70, juce::Justification::centredRight, false);
    }

    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (logo, png);
    return png.getMemoryBlock();
}

void writeArray (juce::String& out, const char* name, const juce::MemoryBlock& data)
{
    out << "alignas (8) const unsigned char " << name << "[] = {";
    const auto* bytes = static_cast<const unsigned char*> (data.getData());
    for (size_t i = 0; i < data.getSize(); ++i)
        out << (i % 20 == 0 ? "\n    " : "") << (int) bytes[i] << ",";
    out << "\n};\nconst unsigned long " << name << "Size = " << (juce::int64) data.getSize() << ";\n";
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: kavrin-make-assets OUTPUT.cpp\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    auto melbourne = loadTypeface (melbourneSource);
    auto din = loadTypeface (dinSource);
    if (melbourne == nullptr || din == nullptr)
    {
        std::cerr << "kavrin-make-assets: install fonts-quicksand and fonts-opendin\n";
        return 1;
    }

    // The first typeface is stored four times over; only the first stream is ever read.
    const auto melbourneStream = serialise (*melbourne, "Melbourne");
    juce::MemoryBlock melbourneStored;
    for (int i = 0; i < 4; ++i)
        melbourneStored.append (melbourneStream.getData(), melbourneStream.getSize());

    const auto dinStream = serialise (*din, "PF DinDisplay Pro");

    // The logo is drawn with the embedded typeface, so it does not depend on the system's fonts.
    juce::MemoryInputStream dinIn (dinStream, false);
    juce::Typeface::Ptr dinEmbedded = new juce::CustomTypeface (dinIn);
    const auto logo = drawLogo (dinEmbedded);

    juce::String out;
    out << "// Made by tools/MakeAssets.cpp (bash tools/make-assets.sh); do not edit.\n"
        << "// Typefaces: Quicksand Bold as \"Melbourne\" and OSP-DIN as \"PF DinDisplay Pro\", both under the\n"
        << "// SIL Open Font License 1.1 (see resources/licences).\n\n"
        << "#include \"EmbeddedAssets.h\"\n\n";
    writeArray (out, "temp1", melbourneStored);
    out << "\nnamespace Kavrin::Fonts\n{\n";
    writeArray (out, "temp_11609762", dinStream);
    out << "} // namespace Kavrin::Fonts\n\nnamespace BinaryData\n{\n";
    writeArray (out, "temp_binary_data_1", logo);
    out << "} // namespace BinaryData\n";

    if (! juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).replaceWithText (out, false, false, "\n"))
    {
        std::cerr << "kavrin-make-assets: cannot write " << argv[1] << "\n";
        return 1;
    }

    std::cout << "Melbourne: " << melbourneStream.getSize() << " bytes, stored " << melbourneStored.getSize()
              << "; PF DinDisplay Pro: " << dinStream.getSize() << " bytes; logo: " << logo.getSize() << " bytes\n";
    return 0;
}
