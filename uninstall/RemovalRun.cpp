#include "RemovalRun.h"

#include "InstallStatus.h"
#include "PathText.h"
#include "RunnerLocation.h"
#include "Wording.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <sys/stat.h>

namespace Kavrin
{
namespace
{
std::string_view lastLine (std::string_view text)
{
    // osascript turns the shell's line feeds into carriage returns.
    const auto end = text.find_last_not_of ("\r\n");
    if (end == std::string_view::npos)
        return {};
    const auto start = text.find_last_of ("\r\n", end);
    const auto from = start == std::string_view::npos ? 0 : start + 1;
    return text.substr (from, end - from + 1);
}

bool startsWith (std::string_view text, std::size_t at, std::string_view prefix)
{
    return text.compare (at, prefix.size(), prefix) == 0;
}

// osascript's "[…: ](execution|syntax) error: MESSAGE (CODE)": the code is the line's last
// parenthesis, the message starts after the leftmost keyword that stands at the start of the line
// or after ": ".
bool readErrorLine (std::string_view line, std::string_view& message, std::string_view& code)
{
    if (line.empty() || line.back() != ')')
        return false;
    const auto open = line.rfind ('(');
    if (open == std::string_view::npos || open == 0 || line[open - 1] != ' ')
        return false;
    code = line.substr (open + 1, line.size() - open - 2);
    const auto digits = code.substr (! code.empty() && code.front() == '-' ? 1 : 0);
    if (digits.empty() || ! std::all_of (digits.begin(), digits.end(), [] (char c) { return c >= '0' && c <= '9'; }))
        return false;

    const auto messageEnd = open - 1;
    for (std::size_t at = 0; at <= messageEnd; ++at)
    {
        if (at != 0 && ! (at >= 2 && line[at - 2] == ':' && line[at - 1] == ' '))
            continue;
        for (std::string_view keyword : { "execution error: ", "syntax error: " })
        {
            if (startsWith (line, at, keyword) && at + keyword.size() <= messageEnd)
            {
                message = line.substr (at + keyword.size(), messageEnd - at - keyword.size());
                return true;
            }
        }
    }
    return false;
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
    // One paragraph per reason, in the order the reasons first come.
    std::vector<std::string> reasons;
    for (const auto& p : check.refused)
        if (std::find (reasons.begin(), reasons.end(), check.reasonFor (p)) == reasons.end())
            reasons.push_back (check.reasonFor (p));
    for (const auto& reason : reasons)
    {
        std::vector<std::string> paths;
        std::copy_if (check.refused.begin(), check.refused.end(), std::back_inserter (paths),
                      [&] (const auto& p) { return check.reasonFor (p) == reason; });
        add (paths, items (paths.size(), " item was", " items were") + " refused (" + reason + "):");
    }
    return text;
}

std::string failedStepsText (const RemovalResult& result)
{
    if (result.failedSteps.empty())
        return {};

    std::string text = "What the system said:";
    for (const auto& e : result.failedSteps)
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
} // namespace

RunnerAnswer readRunnerAnswer (const std::string& output)
{
    const auto line = lastLine (output);

    if (line == StepLine::end)
        return {};

    std::string_view message, code;
    if (! readErrorLine (line, message, code))
        return { RunnerAnswer::Kind::failed, line.empty() ? std::string ("the privileged runner gave no answer") : std::string (line) };

    long number = 0;
    const auto [end, parsed] = std::from_chars (code.data(), code.data() + code.size(), number);

    // A code too large to read is no cancel.
    if (parsed == std::errc() && end == code.data() + code.size() && number == -128)
        return { RunnerAnswer::Kind::cancelled, std::string (message) };

    return { RunnerAnswer::Kind::failed, std::string (message) };
}

bool blockedByAppManagement (const RemovalPlan& plan, const std::vector<StepResult>& steps)
{
    const auto protectedPath = [] (const std::string& p) {
        return isBelow (p, "/Applications") || endsWith (p, ".app") || p.find (".app/") != std::string::npos;
    };
    for (std::size_t i = 0; i < plan.steps.size() && i < steps.size(); ++i)
        if (steps[i].status == StepResult::Status::failed && endsWith (steps[i].error, ": Operation not permitted")
            && std::any_of (plan.steps[i].paths.begin(), plan.steps[i].paths.end(), protectedPath))
            return true;
    return false;
}

RemovalResult readRemoval (const RemovalPlan& plan, const std::string& output)
{
    return readRemoval (plan, output, checkAfterRemoval (plan));
}

RemovalResult readRemoval (const RemovalPlan& plan, const std::string& output, RemovalCheck diskCheck)
{
    RemovalResult result;
    result.answer = readRunnerAnswer (output);
    result.steps = readStepResults (output, plan.steps.size());
    result.check = std::move (diskCheck);

    auto& check = result.check;
    for (std::size_t i = 0; i < plan.steps.size(); ++i)
    {
        const auto& step = plan.steps[i];
        const auto& status = result.steps[i];

        if (status.status == StepResult::Status::failed)
            result.failedSteps.push_back (stepDoing (step) + ": " + status.error);

        if (step.kind != RemovalStep::Kind::removeInFolder || status.status != StepResult::Status::refused)
            continue;

        for (const auto& p : step.paths)
        {
            for (auto* group : { &check.remaining, &check.unchecked })
                group->erase (std::remove (group->begin(), group->end(), p), group->end());
            if (std::find (check.refused.begin(), check.refused.end(), p) == check.refused.end())
                check.refused.push_back (p);
            if (status.error == StepLine::replaceable)
                check.reasons[p] = replaceableReason;
            else if (status.error == StepLine::replaced)
                check.reasons[p] = replacedReason;
        }
    }

    result.appManagementBlocked = ! check.complete() && blockedByAppManagement (plan, result.steps);

    return result;
}

Runner findRunner (const std::string& bundlePath)
{
    const auto path = runnerPathFor (bundlePath);
    struct stat info = {};
    if (::lstat (bundlePath.c_str(), &info) != 0)
        return { RunnerPresence::bundleGone, path };
    return { ::lstat (path.c_str(), &info) == 0 ? RunnerPresence::present : RunnerPresence::missingFromBundle, path };
}

UninstallOutcome windowVerdict (const RemovalResult& result, const RemovalPlan& plan, bool retrying, const Runner& runner)
{
    const std::string retry = retrying ? "The products they belong to stay ticked: click UNINSTALL to try again."
                                       : "Click UNINSTALL to try again.";
    const auto notes = notesText (plan);
    const auto said = failedStepsText (result);
    const auto hint = result.appManagementBlocked ? std::string (appManagementHint) : std::string();

    switch (result.answer.kind)
    {
        case RunnerAnswer::Kind::cancelled:
            return { UninstallOutcome::Kind::cancelled,
                     joinParagraphs ({ "The uninstall was cancelled: nothing was removed.",
                                       "Your choice is kept: click UNINSTALL to try again." }) };

        case RunnerAnswer::Kind::failed:
        {
            if (runner.presence == RunnerPresence::bundleGone)
                return { UninstallOutcome::Kind::failed, uninstallerGoneMessage };
            if (runner.presence == RunnerPresence::missingFromBundle)
                return { UninstallOutcome::Kind::failed, runnerMissingMessage (runner.path) };
            const auto left = leftoversText (result.check);
            return { UninstallOutcome::Kind::failed,
                     joinParagraphs ({ "The uninstall could not be carried out: " + result.answer.message, left, said, hint,
                                       left.empty() ? std::string ("Click UNINSTALL to try again.") : retry, notes }) };
        }

        case RunnerAnswer::Kind::done:
            break;
    }

    if (result.check.complete())
        return { UninstallOutcome::Kind::complete, joinParagraphs ({ said, notes }) };

    return { UninstallOutcome::Kind::incomplete,
             joinParagraphs ({ "The uninstall did not complete: " + leftoversText (result.check), said, hint, retry, notes }) };
}

bool consoleLeftSomething (const RemovalResult& result)
{
    const bool anyUnfinished = std::any_of (result.steps.begin(), result.steps.end(), [] (const auto& r) {
        return r.status == StepResult::Status::failed || r.status == StepResult::Status::notRun;
    });
    return ! result.check.complete() || anyUnfinished || ! result.ranToEnd();
}

std::vector<bool> productsToRetry (const std::vector<const PathList*>& lists, const std::vector<bool>& ticked,
                                   const std::vector<bool>& installed, const RemovalCheck& check,
                                   const std::string& home, const PlatformRules& rules)
{
    std::vector<bool> result;
    std::string path;

    for (std::size_t i = 0; i < lists.size(); ++i)
    {
        bool left = false;
        for (const auto& entry : *lists[i])
            left = left || (plannedPathFor (entry, home, path, rules) && check.holds (path));
        result.push_back (left && i < ticked.size() && ticked[i] && i < installed.size() && installed[i]);
    }

    return result;
}
} // namespace Kavrin
