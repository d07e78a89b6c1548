#pragma once

// Compiled-in assets; the bytes are made by tools/MakeAssets.cpp. The temp… names are
// the assets' given names, kept on purpose: not placeholders to rename.

/** The "Melbourne" typeface: one zlib stream in the custom-typeface format, stored four times. */
extern const unsigned char temp1[];
extern const unsigned long temp1Size;

namespace Kavrin::Fonts
{
/** The bold "PF DinDisplay Pro" typeface: one zlib stream in the custom-typeface format. */
extern const unsigned char temp_11609762[];
extern const unsigned long temp_11609762Size;
} // namespace Kavrin::Fonts

namespace BinaryData
{
/** The 450 x 70 RGBA PNG logo. */
extern const unsigned char temp_binary_data_1[];
extern const unsigned long temp_binary_data_1Size;
} // namespace BinaryData
