#include "JsonText.h"

#include "Wording.h"

#include <algorithm>

namespace Kavrin
{
std::string documentText (const Json& document, int indent, bool asciiOnly)
{
    // Bytes that are not UTF-8 become U+FFFD; JSON escapes C0 itself, and the rest of what a reader
    // acts on is escaped here. Outside strings the text is ASCII, so only strings change.
    const auto dumped = document.dump (indent, ' ', asciiOnly, Json::error_handler_t::replace);
    if (asciiOnly)
        return dumped;
    std::string text;
    text.reserve (dumped.size());
    for (std::size_t i = 0; i < dumped.size();)
    {
        char32_t c = 0;
        const auto length = std::max<std::size_t> (1, decodeUtf8 (dumped, i, c));
        if (c >= 0x7f && actsOnReader (c))
            text += escapedCodePoint (c);
        else
            text.append (dumped, i, length);
        i += length;
    }
    return text;
}

Json logDocument (const std::string& time, const std::vector<std::string>& arguments, const Json& removed, const Json& refused,
                  const Json& kept, const Json& left, const Json& exitCode)
{
    return { { "time", time },   { "version", KAVRIN_VERSION }, { "arguments", arguments }, { "removed", removed },
             { "refused", refused }, { "kept", kept },          { "left", left },           { "exitCode", exitCode } };
}
} // namespace Kavrin
