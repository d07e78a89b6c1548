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

bool isMarked (const StatusMap& marks, const PathList& list)
{
    const auto it = marks.find (list);
    return it != marks.end() && it->second;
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

std::string buildRemovalCommand (const std::string& quotedRunnerPath, const StatusMap& marks,
                                 const std::string& home)
{
    std::string command = quotedRunnerPath;
    command += " <<END\ndo shell script \"";

    if (isMarked (marks, kps_klp3d))
        command += "/bin/launchctl unload /Library/LaunchDaemons/com.kavrin-audio.K360Host.plist;"
                   "/bin/launchctl unload /Library/LaunchAgents/com.kavrin-audio.Kavrin-Settings.plist;"
                   "killall Kavrin-Settings;";

    std::string receipts;
    command += "rm -Rf ";

    for (const auto& [list, marked] : marks)
    {
        if (! marked)
            continue;

        for (const auto& entry : list)
        {
            if (isReceipt (entry))
            {
                receipts += "pkgutil --forget " + entry + ";";
                continue;
            }

            auto path = entry;
            if (const auto tilde = path.find ('~'); tilde != std::string::npos)
                path.replace (tilde, 1, home);

            command += "\\\"" + escapeRemovalPath (path) + "\\\" ";
        }
    }

    command += ";";
    command += receipts;
    command += "\" with administrator privileges\nEND";
    return command;
}
} // namespace Kavrin
