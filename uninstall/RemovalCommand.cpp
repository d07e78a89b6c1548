#include "RemovalCommand.h"

#include <charconv>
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

// Runs a tool with its output captured, so that nothing it prints reaches root's standard output,
// and prints the step's status: a text in the tool's output that means "nothing to do" (the second
// argument; "-" for none) wins, then the exit status decides. Defined once, at the top of the text.
constexpr const char* stepFunction =
    "kstep(){ n=$1;q=$2;shift 2;e=$(\"$@\" 2>&1);s=$?;"
    "case $q in -);;*)case $e in *\"$q\"*)echo \"kavrin-step $n nothing to do\";return;;esac;;esac;"
    "if [ \"$s\" = 0 ];then echo \"kavrin-step $n ok\";return;fi;"
    "[ -n \"$e\" ]||e=\"exit status $s\";"
    "printf 'kavrin-step %s failed %s\\n' \"$n\" \"$(printf '%s\\n' \"$e\"|LC_ALL=C /usr/bin/sed -n -e '1s/[[:cntrl:]]/?/g' -e 1p)\";};";

std::string say (std::size_t step, const char* status)
{
    return std::string ("echo \"") + stepLinePrefix + std::to_string (step) + " " + status + "\";";
}

std::string words (const std::vector<std::string>& paths, const std::string& folder)
{
    std::string text;
    for (const auto& p : paths)
        text += " " + quoteForShell (folder.empty() ? p : "./" + p.substr (folder.size() + (folder == "/" ? 0 : 1)));
    return text;
}

std::string stepText (const RemovalStep& step, std::size_t n)
{
    const auto number = std::to_string (n);

    switch (step.kind)
    {
        case RemovalStep::Kind::stopService:
        {
            const auto plist = quoteForShell (step.target);
            return "if [ -e " + plist + " ];then kstep " + number + " 'Could not find specified service' /bin/launchctl unload "
                   + plist + ";else " + say (n, "nothing to do") + "fi;";
        }

        case RemovalStep::Kind::stopProcess:
            return "kstep " + number + " 'No matching processes' /usr/bin/killall " + quoteForShell (step.target) + ";";

        case RemovalStep::Kind::removeInFolder:
        {
            // The kernel's own answer to where the shell now is: bash works $PWD out from the
            // path before it changes folder, so a swap in between would pass a $PWD test. The
            // "." keeps a trailing line feed of a folder's name from being dropped, then the one
            // pwd prints goes. Removing by name inside the folder keeps later changes above it
            // from mattering. A link that leads nowhere is refused as well.
            const auto folder = quoteForShell (step.target);
            return "if cd -P -- " + folder + " 2>/dev/null;then w=$(/bin/pwd -P;echo .);w=${w%.};w=${w%?};if [ \"$w\" = "
                   + folder + " ];then kstep " + number + " - /bin/rm -Rf --" + words (step.paths, step.target) + ";else "
                   + say (n, "refused") + "fi;elif [ -L " + folder + " ];then " + say (n, "refused") + "elif [ -e " + folder
                   + " ];then " + say (n, "failed the folder cannot be entered") + "else " + say (n, "nothing to do") + "fi;";
        }

        case RemovalStep::Kind::removeAsAccount:
            return "cd /;kstep " + number + " - /usr/bin/sudo -n -u '#" + std::to_string (step.account) + "' /bin/rm -Rf --"
                   + words (step.paths, {}) + ";";

        case RemovalStep::Kind::forgetReceipt:
            return "kstep " + number + " 'No receipt for' /usr/sbin/pkgutil --forget " + quoteForShell (step.target) + ";";
    }

    return {};
}

std::vector<std::string_view> linesOf (std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i)
    {
        if (i == text.size() || text[i] == '\n' || text[i] == '\r')
        {
            if (i > start)
                lines.push_back (text.substr (start, i - start));
            start = i + 1;
        }
    }
    return lines;
}
} // namespace

std::string quoteForShell (const std::string& text)
{
    return "\"" + backslashBefore (text, "\"\\$`") + "\"";
}

std::string escapeForRunnerScript (const std::string& shellText)
{
    // For the AppleScript string literal. A raw newline is written as \n so that no line of the
    // here-document can end it early.
    std::string literal;
    for (auto c : backslashBefore (shellText, "\\\""))
    {
        if (c == '\n')
            literal += "\\n";
        else
            literal += c;
    }

    // For the unquoted here-document, which the user's shell expands.
    return backslashBefore (literal, "\\$`");
}

std::string removalShellText (const RemovalPlan& plan, RootShell shell)
{
    std::string text;

    if (shell == RootShell::consoleProgram)
        text += "PATH=/usr/bin:/bin:/usr/sbin:/sbin;export PATH;";

    text += stepFunction;

    for (std::size_t i = 0; i < plan.steps.size(); ++i)
        text += stepText (plan.steps[i], i);

    return text + "cd /;echo " + shellEndLine + ";exit 0";
}

std::string buildRemovalCommand (const std::string& quotedRunnerPath, const RemovalPlan& plan)
{
    return quotedRunnerPath + " 2>&1 <<END\ndo shell script \""
           + escapeForRunnerScript (removalShellText (plan, RootShell::runnerScript))
           + "\" with administrator privileges\nEND";
}

std::vector<StepResult> readStepResults (const std::string& output, std::size_t numSteps)
{
    std::vector<StepResult> results (numSteps);
    const std::string_view prefix = stepLinePrefix;

    for (auto line : linesOf (output))
    {
        if (line.substr (0, prefix.size()) != prefix)
            continue;
        line.remove_prefix (prefix.size());

        std::size_t step = 0;
        const auto [end, error] = std::from_chars (line.data(), line.data() + line.size(), step);
        if (error != std::errc() || step >= numSteps || end == line.data() + line.size() || *end != ' ')
            continue;
        const std::string_view rest (end + 1, (std::size_t) (line.data() + line.size() - end - 1));

        auto& result = results[step];
        if (rest == "ok")
            result = { StepResult::Status::ok, {} };
        else if (rest == "nothing to do")
            result = { StepResult::Status::nothingToDo, {} };
        else if (rest == "refused")
            result = { StepResult::Status::refused, {} };
        else if (rest.substr (0, 7) == "failed ")
            result = { StepResult::Status::failed, std::string (rest.substr (7)) };
    }

    return results;
}

const char* statusName (StepResult::Status status)
{
    switch (status)
    {
        case StepResult::Status::ok: return "ok";
        case StepResult::Status::nothingToDo: return "nothing to do";
        case StepResult::Status::refused: return "refused";
        case StepResult::Status::failed: return "failed";
        case StepResult::Status::notRun: break;
    }
    return "not run";
}
} // namespace Kavrin
