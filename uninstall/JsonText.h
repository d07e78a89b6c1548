#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace Kavrin
{
using Json = nlohmann::ordered_json;

/** A document as JSON text (`indent` as nlohmann's dump takes it): bytes that are not UTF-8
    replaced by U+FFFD, and every character a terminal or a log reader acts on escaped (\uHHHH), so
    that the text read back is the same document. With `asciiOnly` every character past ASCII is
    escaped too, for text that must stay printable ASCII (root's text in the window). Throws what
    dump throws. */
std::string documentText (const Json& document, int indent, bool asciiOnly = false);

/** The log's line as a document, its keys spelled here once for both front ends. */
Json logDocument (const std::string& time, const std::vector<std::string>& arguments, const Json& removed, const Json& refused,
                  const Json& kept, const Json& left, const Json& exitCode);
} // namespace Kavrin
