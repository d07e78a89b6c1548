#include "RemovalCommand.h"

#include <string_view>

namespace Kavrin
{
namespace
{
std::string backslashBefore (const std::string& text, std::string_view specials)
{
    std::string out;
    out.reserve (text.size() + 8);

    for (auto c : text)
    {
        if (specials.find (c) != std::string_view::npos)
            out += '\\';
        out += c;
    }

    return out;
}

std::string word (const std::string& path, PathQuoting quoting)
{
    if (quoting == PathQuoting::plainShell)
        return quoteForShell (path) + " ";

    return "\\\"" + escapeRemovalPath (path) + "\\\" ";
}
} // namespace

std::string quoteForShell (const std::string& text)
{
    return "\"" + backslashBefore (text, "\"\\$`") + "\"";
}

std::string escapeRemovalPath (const std::string& path)
{
    // For the superuser's shell, inside double quotes.
    auto escaped = backslashBefore (path, "\"\\$`");

    // For the AppleScript string literal. A raw newline is written as \n so that no line of the
    // here-document can end it early.
    std::string literal;
    for (auto c : backslashBefore (escaped, "\\\""))
    {
        if (c == '\n')
            literal += "\\n";
        else
            literal += c;
    }

    // For the unquoted here-document, which the user's shell expands.
    return backslashBefore (literal, "\\$`");
}

std::string removalShellText (const RemovalPlan& plan, PathQuoting quoting)
{
    std::string text;

    if (plan.stopServices)
    {
        for (const auto* list : servicePropertyLists)
            text += std::string ("/bin/launchctl unload ") + list + ";";
        text += std::string ("killall ") + settingsProcess + ";";
    }

    text += "rm -Rf -- ";
    for (const auto& path : plan.systemPaths)
        text += word (path, quoting);
    text += ";";

    if (! plan.homePaths.empty())
    {
        // A link planted below the home must not lead root anywhere: the account removes its own
        // files. sudo and rm by absolute path, as root's PATH is not ours to trust.
        text += "/usr/bin/sudo -n -u '#" + std::to_string (plan.homeOwner) + "' /bin/rm -Rf -- ";
        for (const auto& path : plan.homePaths)
            text += word (path, quoting);
        text += ";";
    }

    for (const auto& receipt : plan.receipts)
        text += "pkgutil --forget " + receipt + ";";

    return text;
}

std::string buildRemovalCommand (const std::string& quotedRunnerPath, const RemovalPlan& plan)
{
    return quotedRunnerPath + " 2>&1 <<END\ndo shell script \""
           + removalShellText (plan, PathQuoting::insideRunnerScript)
           + "\" with administrator privileges\nEND";
}
} // namespace Kavrin
