#include "UninstallReport.h"

#include "InstallStatus.h"

#include <algorithm>
#include <charconv>
#include <regex>

namespace Kavrin
{
namespace
{
std::string lastLine (const std::string& text)
{
    // osascript turns the shell's line feeds into carriage returns.
    const auto end = text.find_last_not_of ("\r\n");
    if (end == std::string::npos)
        return {};
    const auto start = text.find_last_of ("\r\n", end);
    return text.substr (start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

std::string listOf (const std::vector<std::string>& paths)
{
    constexpr std::size_t shown = 3;
    std::string text;

    for (std::size_t i = 0; i < std::min (paths.size(), shown); ++i)
        text += "\n" + escapeControlCharacters (paths[i]);

    if (paths.size() > shown)
        text += "\n(and " + std::to_string (paths.size() - shown) + " more)";

    return text;
}

std::string items (std::size_t count, const char* singular, const char* plural)
{
    return std::to_string (count) + (count == 1 ? singular : plural);
}

std::string joinParagraphs (std::initializer_list<std::string> parts)
{
    std::string text;
    for (const auto& part : parts)
        if (! part.empty())
            text += (text.empty() ? "" : "\n\n") + part;
    return text;
}

std::string leftoversText (const RemovalCheck& check)
{
    std::string text;
    const auto add = [&text] (const std::vector<std::string>& paths, const std::string& what) {
        if (! paths.empty())
            text += (text.empty() ? "" : "\n\n") + what + listOf (paths);
    };

    add (check.remaining, items (check.remaining.size(), " item is", " items are") + " still on disk:");
    add (check.unchecked, items (check.unchecked.size(), " item", " items") + " could not be checked (a folder above it cannot be read):");
    add (check.refused, items (check.refused.size(), " item was", " items were") + " refused (" + refusedReason + "):");
    return text;
}

std::string stepErrorsText (const RemovalPlan& plan, const std::vector<StepResult>& results)
{
    const auto errors = stepErrors (plan, results);
    if (errors.empty())
        return {};

    std::string text = "What the system said:";
    for (const auto& e : errors)
        text += "\n" + escapeControlCharacters (e);
    return text;
}

std::string notesText (const RemovalPlan& plan)
{
    std::string text;
    // Paths in them come from outside: none may add lines of its own.
    const auto add = [&text] (const std::string& note) { text += (text.empty() ? "" : "\n\n") + escapeControlCharacters (note); };

    if (const auto count = plan.homeEntriesLeftOut.size(); count > 0)
        add ("Your home folder could not be found safely (HOME and the account's home folder are not folders of "
             "your own), so "
             + items (count, " item", " items") + " in it " + (count == 1 ? "was" : "were") + " left alone.");

    for (const auto& kept : plan.kept)
    {
        auto note = keptText (kept) + ".";
        note[0] = 'K';
        add (note);
    }

    if (const auto bundle = bundleLeftOutText (plan); ! bundle.empty())
        add (bundle);

    return text;
}

std::string stepName (const RemovalStep& step)
{
    switch (step.kind)
    {
        case RemovalStep::Kind::stopService: return "Stopping the service " + step.target;
        case RemovalStep::Kind::stopProcess: return "Ending the process " + step.target;
        case RemovalStep::Kind::removeInFolder: return "Removing in " + step.target;
        case RemovalStep::Kind::removeAsAccount: return "Removing with the rights of user #" + std::to_string (step.account);
        case RemovalStep::Kind::forgetReceipt: return "Forgetting the receipt " + step.target;
    }
    return {};
}
} // namespace

std::string escapeControlCharacters (const std::string& text)
{
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (const auto c : text)
    {
        const auto byte = (unsigned char) c;
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else if (byte < 0x20 || byte == 0x7f)
            out += std::string ("\\x") + hex[byte >> 4] + hex[byte & 15];
        else
            out += c;
    }
    return out;
}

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

    if (line == shellEndLine)
        return {};

    std::smatch match;
    if (! std::regex_search (line, match, error))
        return { RunnerAnswer::Kind::failed, line.empty() ? std::string ("the privileged runner gave no answer") : line };

    long code = 0;
    const auto digits = match[3].str();
    const auto [end, parsed] = std::from_chars (digits.data(), digits.data() + digits.size(), code);

    // A code too large to read is no cancel.
    if (parsed == std::errc() && end == digits.data() + digits.size() && code == -128)
        return { RunnerAnswer::Kind::cancelled, match[2].str() };

    return { RunnerAnswer::Kind::failed, match[2].str() };
}

RemovalCheck withStepResults (RemovalCheck check, const RemovalPlan& plan, const std::vector<StepResult>& results)
{
    for (std::size_t i = 0; i < plan.steps.size() && i < results.size(); ++i)
    {
        if (plan.steps[i].kind != RemovalStep::Kind::removeInFolder || results[i].status != StepResult::Status::refused)
            continue;

        for (const auto& p : plan.steps[i].paths)
        {
            for (auto* group : { &check.remaining, &check.unchecked })
                group->erase (std::remove (group->begin(), group->end(), p), group->end());
            if (std::find (check.refused.begin(), check.refused.end(), p) == check.refused.end())
                check.refused.push_back (p);
        }
    }

    return check;
}

std::vector<std::string> stepErrors (const RemovalPlan& plan, const std::vector<StepResult>& results)
{
    std::vector<std::string> errors;
    for (std::size_t i = 0; i < plan.steps.size() && i < results.size(); ++i)
        if (results[i].status == StepResult::Status::failed)
            errors.push_back (stepName (plan.steps[i]) + ": " + results[i].error);
    return errors;
}

bool blockedByAppManagement (const std::vector<StepResult>& results)
{
    return std::any_of (results.begin(), results.end(), [] (const auto& r) {
        return r.status == StepResult::Status::failed && r.error.find ("Operation not permitted") != std::string::npos;
    });
}

std::string keptText (const KeptFolder& kept)
{
    return "kept " + kept.folder + ": it still holds " + kept.heldEntry + " (" + kept.product + ")";
}

std::string bundleLeftOutText (const RemovalPlan& plan)
{
    const std::string opening = "The uninstaller itself was not removed: ";

    switch (plan.bundleRefusal)
    {
        case BundleRefusal::none: break;
        case BundleRefusal::notABundle:
            return opening + plan.bundleLeftOut + " is not an application bundle that can safely be removed.";
        case BundleRefusal::translocated:
            return opening + "macOS runs it from a temporary read-only copy. Move Kavrin-360 Uninstall to the "
                             "Applications folder, open it from there and try again.";
        case BundleRefusal::parentWritable:
            return opening + "other accounts can change the folder that holds " + plan.bundleLeftOut + ".";
    }

    return {};
}

UninstallOutcome judgeUninstall (const RunnerAnswer& answer, const std::vector<StepResult>& results,
                                 const RemovalCheck& check, const RemovalPlan& plan, bool retrying)
{
    const std::string retry = retrying ? "The products they belong to stay ticked: click UNINSTALL to try again."
                                       : "Click UNINSTALL to try again.";
    const auto notes = notesText (plan);
    const auto said = stepErrorsText (plan, results);
    const auto hint = ! check.complete() && blockedByAppManagement (results) ? std::string (appManagementHint) : std::string();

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
                     joinParagraphs ({ "The uninstall could not be carried out: " + answer.message, left, said, hint,
                                       left.empty() ? std::string ("Click UNINSTALL to try again.") : retry, notes }) };
        }

        case RunnerAnswer::Kind::done:
            break;
    }

    if (check.complete())
        return { UninstallOutcome::Kind::complete, joinParagraphs ({ said, notes }) };

    return { UninstallOutcome::Kind::incomplete,
             joinParagraphs ({ "The uninstall did not complete: " + leftoversText (check), said, hint, retry, notes }) };
}

std::vector<bool> productsToRetry (const std::vector<const PathList*>& lists, const std::vector<bool>& ticked,
                                   const std::vector<bool>& installed, const RemovalCheck& check,
                                   const std::string& home)
{
    std::vector<bool> result;
    std::string path;

    for (std::size_t i = 0; i < lists.size(); ++i)
    {
        bool left = false;
        for (const auto& entry : *lists[i])
            left = left || (plannedPathFor (entry, home, path) && check.holds (path));
        result.push_back (left && i < ticked.size() && ticked[i] && i < installed.size() && installed[i]);
    }

    return result;
}

std::string couldNotStartMessage (const std::string& reason)
{
    return "The uninstall could not be started: " + reason
           + "\n\nNothing was removed. Please close some other programs and try again.";
}
} // namespace Kavrin
