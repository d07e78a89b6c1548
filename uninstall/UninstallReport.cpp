#include "UninstallReport.h"

#include "InstallStatus.h"

#include <algorithm>
#include <regex>

namespace Kavrin
{
namespace
{
std::string lastLine (const std::string& text)
{
    auto end = text.find_last_not_of ("\r\n");
    if (end == std::string::npos)
        return {};
    const auto start = text.rfind ('\n', end);
    return text.substr (start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

std::string listOf (const std::vector<std::string>& paths)
{
    constexpr std::size_t shown = 3;
    std::string text;

    for (std::size_t i = 0; i < std::min (paths.size(), shown); ++i)
        text += "\n" + paths[i];

    if (paths.size() > shown)
        text += "\n(and " + std::to_string (paths.size() - shown) + " more)";

    return text;
}

std::string items (std::size_t count, const char* singular, const char* plural)
{
    return std::to_string (count) + (count == 1 ? singular : plural);
}

std::string leftoversText (const RemovalCheck& check)
{
    std::string text;

    if (! check.remaining.empty())
        text += items (check.remaining.size(), " item is", " items are") + " still on disk:" + listOf (check.remaining);

    if (! check.unchecked.empty())
        text += std::string (text.empty() ? "" : "\n\n") + items (check.unchecked.size(), " item", " items")
                + " could not be checked (a folder above it cannot be read):" + listOf (check.unchecked);

    return text;
}

std::string notesText (const RemovalPlan& plan)
{
    std::string text;

    if (plan.homeEntriesLeftOut > 0)
        text += "Your home folder could not be found safely (HOME and the account's home folder are not "
                "folders of your own), so "
                + items ((std::size_t) plan.homeEntriesLeftOut, " item", " items") + " in it " + (plan.homeEntriesLeftOut == 1 ? "was" : "were")
                + " left alone.";

    if (! plan.bundleLeftOut.empty())
        text += std::string (text.empty() ? "" : "\n\n") + "The uninstaller itself was not removed: " + plan.bundleLeftOut
                + " is not an application bundle that can safely be removed.";

    return text;
}

std::string joinParagraphs (std::initializer_list<std::string> parts)
{
    std::string text;
    for (const auto& part : parts)
        if (! part.empty())
            text += (text.empty() ? "" : "\n\n") + part;
    return text;
}
} // namespace

bool proToolsRunning (const std::string& queryOutput)
{
    return queryOutput == "true\n";
}

std::string completionText (const std::vector<std::string>& names)
{
    std::string list;

    for (const auto& name : names)
        list += (list.empty() ? " of " : ", ") + name;

    return "Uninstall" + list + " is complete.";
}

RunnerAnswer readRunnerAnswer (const std::string& output)
{
    static const std::regex error (R"((?:^|: )(execution|syntax) error: (.*) \((-?[0-9]+)\)$)");
    const auto line = lastLine (output);
    std::smatch match;

    if (! std::regex_search (line, match, error))
        return {};

    const auto message = match[2].str();
    const auto code = std::stol (match[3].str());

    if (code == -128)
        return { RunnerAnswer::Kind::cancelled, message };

    // A positive code is the exit status of the privileged shell: it ran, and only the disk can say
    // what it did (a receipt the installer never had fails the last command, harmlessly).
    if (match[1] == "execution" && code > 0)
        return { RunnerAnswer::Kind::done, message };

    return { RunnerAnswer::Kind::failed, message };
}

UninstallOutcome judgeUninstall (const RunnerAnswer& answer, const RemovalCheck& check,
                                 const RemovalPlan& plan, bool retrying)
{
    const std::string retry = retrying ? "The products they belong to stay ticked: click UNINSTALL to try again."
                                       : "Click UNINSTALL to try again.";
    const auto notes = notesText (plan);

    switch (answer.kind)
    {
        case RunnerAnswer::Kind::cancelled:
            return { UninstallOutcome::Kind::cancelled,
                     joinParagraphs ({ "The uninstall was cancelled: nothing was removed.",
                                       "Your choice is kept: click UNINSTALL to try again." }) };

        case RunnerAnswer::Kind::failed:
        {
            const auto left = leftoversText (check);
            return { UninstallOutcome::Kind::failed,
                     joinParagraphs ({ "The uninstall could not be carried out: " + answer.message, left,
                                       left.empty() ? std::string ("Click UNINSTALL to try again.") : retry, notes }) };
        }

        case RunnerAnswer::Kind::done:
            break;
    }

    if (check.remaining.empty() && check.unchecked.empty())
        return { UninstallOutcome::Kind::complete, notes };

    return { UninstallOutcome::Kind::incomplete,
             joinParagraphs ({ "The uninstall did not complete: " + leftoversText (check), retry, notes }) };
}

std::vector<bool> productsToRetry (const std::vector<const PathList*>& lists, const std::vector<bool>& ticked,
                                   const RemovalCheck& check, const std::string& home)
{
    std::vector<bool> result;
    std::string path;

    for (std::size_t i = 0; i < lists.size(); ++i)
    {
        bool left = false;
        for (const auto& entry : *lists[i])
            if (expandEntry (entry, home, path)
                && (std::find (check.remaining.begin(), check.remaining.end(), path) != check.remaining.end()
                    || std::find (check.unchecked.begin(), check.unchecked.end(), path) != check.unchecked.end()))
                left = true;
        result.push_back (left && i < ticked.size() && ticked[i]);
    }

    return result;
}

std::string couldNotStartMessage (const std::string& reason)
{
    return "The uninstall could not be started: " + reason
           + "\n\nNothing was removed. Please close some other programs and try again.";
}
} // namespace Kavrin
