#include "RootShell.h"

#include "JsonText.h"
#include "PathText.h"
#include "Wording.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string_view>

namespace Kavrin
{
namespace
{
// The functions every text starts with, from uninstall/root-functions.sh: `functions`.
#include "RootFunctions.inc"

// The console program's own start, once the functions are there: root's shell runs in a session of
// its own that the console watches over (see RootSession.h); without the console's descriptors 4
// and 5 there is no watcher. A stop asked for ends the shell after the step it is in.
constexpr const char* consoleStart = R"sh(exec 3<&-
trap 'stop=1' HUP INT QUIT TERM
m=$$
(
    trap '' HUP INT QUIT TERM
    exec </dev/null >/dev/null 2>&1 6<&4 4<&- || exit
    read -r x <&6
    stop_shell "$m"
    put_back
    @CLEAN@kill -s KILL 0
) &
exec 4<&- 5>&-
)sh";

// What the functions mean, for a reader of the text (the sample carries it; root's own text does not).
constexpr const char* functionNotes = R"(# The console program starts this text in a session of its own, reading it from descriptor 3 (a
#   file it has already removed), holding the other end of descriptor 4 and waiting on descriptor 5,
#   which only the watcher keeps. When the end of 4 closes (the run is over, the console was
#   stopped or killed), the watcher asks root's shell to stop (TERM: the shell ends after the step
#   it is in), waits up to 5 s, then stops it and kills it and its tools, puts back an entry a step
#   by identity still held in its step folder, removes the run's own folder and kills what is left of
#   the session's process group, so that no step, timer or file outlives the run and nothing stays
#   in a step folder. Only then does descriptor 5 close, and the console look at the disk.
# status N WORDS: step N's one status line.
# run N QUIET COMMAND...: runs a tool with its output captured, so that nothing it prints reaches
#   root's standard output, and prints step N's status: a text in the tool's output that means
#   "nothing to do" (QUIET; "-" for none) wins, then the exit status decides; a failure carries the
#   tool's first line, control characters replaced.
# unload SERVICE: launchd's answer for one service (DOMAIN/LABEL) in $u: "none" when launchd does
#   not have it, "ok" once print no longer finds it (bootout's own exit status decides nothing: it
#   can answer 36 for a service that does stop), or bootout's first line when it is still there
#   after 10 s.
# stop_daemon N LABEL: the system domain's service. stop_agent N LABEL UID...: the service in the
#   session of each account that has one (an account without a session has nothing to stop).
# stop_process N NAME: asks every process of that name to end (TERM). end_process N NAME: kills
#   them (KILL), whoever runs them: the Audio Unit registry is ended so, and launchd starts it
#   again when a host asks; killall run as root reaches every account's.
# written ANSWER FOLDER FROM: the kernel's answer names FOLDER as the plan wrote it: exactly, or,
#   below FROM, the folder from which every name is looked up in a folder that ignores case (a
#   Mac's default volume: /), those names ignoring ASCII case only (small: LC_ALL=C, capitals A to
#   Z made small, with a "." so that no trailing line feed is lost); FROM is "-" where all must be
#   exact. The kernel may spell a folder as it was made, or as a name cache last saw it.
# here FOLDER FROM: asks the kernel where the shell now is (/bin/pwd -P: bash works $PWD out from
#   the path before it changes folder, so a swap in between would pass a $PWD test). The shell
#   drops trailing line feeds from the answer, so the folder it is in must also be, in the folder
#   above it, the entry of the written name, not a link (a folder has one name): "VST" leading to
#   "VST" and a line feed fails there.
# replaceable FOLDER: walking up from the folder the shell is in, by "..", not by the path's text:
#   another account could have put a folder of its own in the place of FOLDER or one above it by a
#   rename that no link test sees: a folder above that is not root's, or that others (or a group
#   but the administrators') may write without the sticky bit; with it, when the folder below is
#   not root's. One find answers for all of them. A folder whose whole way up passed once stays
#   so for the run (only root and the administrators can change it): $safe lists them, so a later
#   step of root's own folder in one of them needs no find (not for a name with a line feed).
# enter N FOLDER FROM: enters FOLDER without following links, or prints step N's status and fails:
#   refused when it is not the folder as written (a link above it) or can be replaced, nothing to
#   do when it is gone.
# follow N FOLDER FROM NAME UID TEXT: before a step below links an administrator made, one call
#   per link, in order: enters the folder holding it with enter's guard, and fails with step N's
#   refusal unless NAME there is still a link, owned by UID (the plan found root or an
#   administrator), whose text is TEXT exactly (readlink -n, with a "." so that no trailing line
#   feed is lost), in a folder of root's that only the administrators may change. The step then
#   enters the real folder the links lead to, with the same guard as every folder.
# remove_in N FOLDER FROM NAME...: removes the names inside the folder it entered, so that later
#   changes above it do not matter.
# remove_one N FOLDER FROM "DEVICE INODE" NAME: in a folder that others may change, a name proves
#   nothing: the entry is moved by one rename into a folder of root's own made for it inside
#   FOLDER (entered with the same guard), and removed there only when it is the file the plan
#   found (its device and inode); another, or what a failed rm left, is put back, or, when its
#   name was taken meanwhile, left in that folder and said so. While root holds it, flight records
#   where (in the run's own folder) and landed clears that, for the watcher's put_back.
# put_back: the watcher's, once root's shell is gone: the entry in flight goes back to its name,
#   never over another entry, from a folder that is root's alone and not a link.
# recover N FOLDER FROM STEPFOLDER NAME: the same for an entry that an earlier run cut short left
#   in a step folder, before the plan looks.
# stop_shell PID: TERM, up to 5 s for the step in flight to finish, then STOP and KILL the shell
#   and the tools it runs.
# remove_as N UID PATH...: the account's own rights remove what lies in its home. With a $limit
#   in seconds (the console program's), the account's rm may take that long: a timer that signals
#   root's shell (USR1) makes it kill sudo and what sudo started while sudo is still its unreaped
#   child, so no other process can be hit; a stopped process ignores SIGTERM, and macOS has no
#   timeout command. The timer ends with its step. The output goes to a file in the run's own
#   folder, since a stopped rm would hold a pipe open. The timer is stopped before it and its
#   sleep are killed, so that no sleep outlives the step. A stop asked for ends the step too.
# pick JSON PATH N...: the window's own log line: a path's JSON string goes into the removed (lr),
#   refused (lf) or left (ll) list as the steps N that name it reported: refused when one refused;
#   when one failed or said nothing, left if PATH is still there (a step that failed on one entry
#   may have taken the others), removed otherwise. status keeps each step's word in $ran for it.
# log_line TOP OWNER EXIT PARTS...: appends the line, the parts made by the program with the time
#   and the three lists between them; its exit code is 2 when one is refused or left, or a step
#   failed. Every folder on the way (TOP/Library, TOP/Library/Logs) is entered without following a
#   link and must be OWNER's and changeable only by the administrators; the lock both programs take
#   is a folder made beside the log (mkdir is atomic), tried for 2 s, and one older than a minute
#   is taken over while holding a second folder; the log must be OWNER's regular file that no one
#   else can write (a second name elsewhere changes nothing: only administrators write the folder). A part of a line is cut off again. It says "kavrin-log ok" or why not.
)";

// Root's own text carries no comment line: those are for the reader of the file and the sample.
std::string withoutCommentLines (const std::string& text)
{
    std::string out;
    std::size_t start = 0;
    while (start < text.size())
    {
        auto end = text.find ('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const auto first = text.find_first_not_of (" \t", start);
        if (first >= end || text[first] != '#')
            out.append (text, start, end - start);
        start = end;
    }
    return out;
}

std::string withStepWords (std::string text, const PlatformRules& rules)
{
    const auto adminGroup = std::to_string (rules.administratorsGroup);
    const auto tries = std::to_string (RunLog::tries);
    const auto staleMinutes = std::to_string (RunLog::staleAfterSeconds / 60);
    const std::pair<std::string_view, std::string_view> words[] = {
        { "@PREFIX@", StepLine::prefix },
        { "@OK@", StepLine::ok },
        { "@NOTHING@", StepLine::nothingToDo },
        { "@REFUSED@", StepLine::refused },
        { "@FAILED@", StepLine::failed },
        { "@SYSTEM@", rules.systemDomain },
        { "@SESSION@", rules.sessionDomain },
        { "@REPLACEABLE@", StepLine::replaceable },
        { "@REPLACED@", StepLine::replaced },
        { "@IDENTITY@", rules.deviceAndInode }, { "@PRIVATE@", rules.privateFolder }, { "@ADMIN@", std::string_view (adminGroup) }, { "@LINKTEXT@", rules.linkText },
        { "@LOGPREFIX@", StepLine::log }, { "@LIBRARY@", RunLog::library }, { "@LOGS@", RunLog::logs }, { "@LOGFILE@", RunLog::file },
        { "@LOCK@", RunLog::lock }, { "@TAKEOVER@", RunLog::takeover }, { "@TRIES@", std::string_view (tries) },
        { "@STALEMINUTES@", std::string_view (staleMinutes) },
    };
    for (const auto& [token, word] : words)
        for (auto at = text.find (token); at != std::string::npos; at = text.find (token, at + word.size()))
            text.replace (at, token.size(), word);
    return text;
}

// A step's words, every byte of them printable ASCII: osascript reads the window's text as
// AppleScript source, and no decoding of it may change a name. A word with other bytes is made by
// printf from octal escapes into a variable of its own before the step's call (a fork each, so
// only such words); the "." after keeps the trailing line feeds that command substitution drops,
// the one before keeps a leading "-" from being taken for printf's option.
struct StepWords
{
    std::string prelude;
    int made = 0;

    std::string operator() (const std::string& text)
    {
        if (isPrintableAscii (text))
            return quoteForShell (text);
        const auto name = "a" + std::to_string (++made);
        prelude += name + "=$(printf '." + octalFormat (text) + ".');" + name + "=${" + name + "#.};" + name + "=${" + name + "%.}\n";
        return "\"$" + name + "\"";
    }
};

std::string words (StepWords& word, const std::vector<std::string>& paths, const std::string& folder)
{
    std::string text;
    for (const auto& p : paths)
        text += " " + word (folder.empty() ? p : "./" + p.substr (folder.size() + (folder == "/" ? 0 : 1)));
    return text;
}

// Each link an administrator made is found again as the plan found it, from a folder entered with
// the same guard, before root enters where they lead.
std::string followCalls (StepWords& word, const std::vector<FollowedLink>& links, const std::string& number)
{
    std::string through;
    for (const auto& link : links)
        through += "follow " + number + " " + word (parentOf (link.path)) + " " + (link.caseFrom.empty() ? "-" : word (link.caseFrom)) + " "
                   + word (link.path.substr (link.path.rfind ('/') + 1)) + " " + std::to_string (link.owner) + " " + word (link.text) + " && ";
    return through;
}

std::string stepCall (StepWords& word, const RemovalStep& step, std::size_t n)
{
    const auto number = std::to_string (n);

    switch (step.kind)
    {
        case RemovalStep::Kind::stopService:
        {
            if (! step.agent)
                return "stop_daemon " + number + " " + word (step.label);
            std::string text = "stop_agent " + number + " " + word (step.label);
            for (const auto uid : step.sessions)
                text += " " + std::to_string (uid);
            return text;
        }
        case RemovalStep::Kind::stopProcess: return "stop_process " + number + " " + word (step.target);
        case RemovalStep::Kind::removeInFolder:
        {
            // Not there when planned: whatever has the name by now is nobody's to remove.
            if (step.byIdentity && (step.identity.empty() || step.paths.size() != 1))
                return "said " + number + " none";
            const auto through = followCalls (word, step.links, number);
            const auto folder = word (step.entered()) + " " + (step.caseFrom.empty() ? "-" : word (step.caseFrom));
            if (! step.byIdentity)
                return through + "remove_in " + number + " " + folder + words (word, step.paths, step.target);
            const auto& path = step.paths.front();
            return through + "remove_one " + number + " " + folder + " " + word (step.identity) + " "
                   + word (path.substr (path.rfind ('/') + 1));
        }
        case RemovalStep::Kind::removeAsAccount:
            return "remove_as " + number + " " + std::to_string (step.account) + words (word, step.paths, {});
        case RemovalStep::Kind::forgetReceipt: return "forget_receipt " + number + " " + word (step.target);
        case RemovalStep::Kind::endProcess: return "end_process " + number + " " + word (step.target);
    }

    return {};
}

std::string stepText (const RemovalStep& step, std::size_t n)
{
    StepWords word;
    const auto call = stepCall (word, step, n);
    return word.prelude + call;
}

// The head every text starts with, up to the first step: variables, functions and, for the console
// program, its watcher.
std::string head (const RemovalPlan& plan, RootShell shell, unsigned accountStepLimit, bool commented, bool& ownFolder)
{
    if (plan.rules == nullptr)
        throw std::logic_error ("a removal plan without the rules it was made under");

    const bool console = shell == RootShell::consoleProgram;
    const auto any = [&plan] (auto&& what) { return std::any_of (plan.steps.begin(), plan.steps.end(), what); };
    const bool timed = console && accountStepLimit > 0 && any ([] (const auto& step) { return step.kind == RemovalStep::Kind::removeAsAccount; });
    // The run's own folder: for what a timed step says, and for the entry a step by identity holds.
    ownFolder = timed || (console && any ([] (const auto& step) { return step.byIdentity; }));
    std::string text;

    if (console)
        text += std::string ("PATH=") + rootPath + "\nexport PATH\n";
    text += "limit=" + std::to_string (console ? accountStepLimit : 0u) + "\n";
    text += "nl='\n'\nsafe=$nl\nstop=\nran=';'\n";
    // Made before the watcher, which removes it.
    text += ownFolder ? "own=$(/usr/bin/mktemp -d /tmp/kavrin-run.XXXXXX 2>/dev/null) || own=\n" : "own=\n";

    if (commented)
        text += functionNotes;
    text += withStepWords (commented ? std::string (functions) : withoutCommentLines (functions), *plan.rules);
    if (console)
    {
        std::string start = consoleStart;
        start.replace (start.find ("@CLEAN@"), 7, ownFolder ? "[ -z \"$own\" ] || /bin/rm -Rf -- \"$own\"\n    " : "");
        text += start;
    }
    return text;
}

std::string tail (bool ownFolder)
{
    return std::string (ownFolder ? "[ -z \"$own\" ] || /bin/rm -Rf -- \"$own\"\n" : "") + "cd /;echo " + StepLine::end + ";exit 0";
}

// The window's log line, in the parts around what root fills in (the time, the three lists and the
// exit code), from one document with markers in those places, so that its keys are the console's
// own. Every part is ASCII: root's text must be. The markers are found in order: before the lists
// the document holds only constants, and the left list and the exit code are its last values.
std::vector<std::string> logLineParts (const WindowLog& log)
{
    const auto text = documentText (logDocument ("@T@", log.arguments, Json::array ({ "@R@" }), Json::array ({ "@F@" }), log.kept,
                                                 Json::array ({ "@L@" }), "@X@"),
                                    -1, true);
    struct Marker
    {
        const char* text;
        std::size_t keep; ///< its first and last characters that stay with the parts
        bool last;
    };
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (const auto& m : { Marker { "\"@T@\"", 1, false }, Marker { "[\"@R@\"]", 1, false }, Marker { "[\"@F@\"]", 1, false },
                           Marker { "[\"@L@\"]", 1, true }, Marker { "\"@X@\"", 0, true } })
    {
        const std::string_view marker = m.text;
        const auto at = m.last ? text.rfind (marker) : text.find (marker, from);
        if (at == std::string::npos || at < from)
            throw std::logic_error ("the log line's markers are not where they were put");
        parts.push_back (text.substr (from, at + m.keep - from));
        from = at + marker.size() - m.keep;
    }
    parts.push_back (text.substr (from));
    return parts;
}

std::string logText (const WindowLog& log)
{
    StepWords word;
    std::string text = "lr='' lf='' ll=''\n";
    for (const auto& entry : log.present)
    {
        auto call = "pick " + word (documentText (Json (entry.path), -1, true)) + " " + word (entry.path);
        for (const auto step : entry.steps)
            call += " " + std::to_string (step);
        text += call + "\n";
    }
    for (const auto& path : log.refused)
        text += "lf=$lf," + word (documentText (Json (path), -1, true)) + "\n";
    std::string call = "log_line " + word (log.top) + " " + std::to_string (log.owner) + " " + (log.shortOfRequest ? "2" : "0");
    for (const auto& part : logLineParts (log))
        call += " " + word (part);
    return word.prelude + text + call + "\n";
}

std::string shellText (const RemovalPlan& plan, RootShell shell, unsigned accountStepLimit, bool commented, const WindowLog* log)
{
    bool ownFolder = false;
    auto text = head (plan, shell, accountStepLimit, commented, ownFolder);

    for (std::size_t i = 0; i < plan.steps.size(); ++i)
    {
        if (commented)
            text += "# " + escapeControlCharacters (stepDoing (plan.steps[i])) + "\n";
        text += stepText (plan.steps[i], i) + "\n";
    }

    if (log != nullptr)
    {
        if (commented)
            text += "# The run's line in the log, from what the steps reported.\n";
        text += logText (*log);
    }

    return text + tail (ownFolder);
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
    std::string out = "\"";
    for (auto c : text)
    {
        if (c == '"' || c == '\\' || c == '$' || c == '`')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

bool isPrintableAscii (const std::string& text)
{
    return std::all_of (text.begin(), text.end(), [] (char c) { return c >= 0x20 && c <= 0x7e; });
}

std::string octalFormat (const std::string& text)
{
    std::string out;
    for (const auto c : text)
    {
        const auto byte = (unsigned char) c;
        if (byte >= 0x20 && byte <= 0x7e && c != '\'' && c != '%' && c != '\\')
        {
            out += c;
            continue;
        }
        out += '\\';
        out += (char) ('0' + (byte >> 6));
        out += (char) ('0' + ((byte >> 3) & 7));
        out += (char) ('0' + (byte & 7));
    }
    return out;
}

std::string removalShellText (const RemovalPlan& plan, RootShell shell, unsigned accountStepLimit, const WindowLog* log)
{
    return shellText (plan, shell, accountStepLimit, false, log);
}

std::string commentedShellText (const RemovalPlan& plan, RootShell shell, unsigned accountStepLimit, const WindowLog* log)
{
    return shellText (plan, shell, accountStepLimit, true, log);
}

std::string recoveryShellText (const std::vector<StrandedEntry>& entries, const PlatformRules& rules)
{
    RemovalPlan none;
    none.rules = &rules;
    bool ownFolder = false;
    auto text = head (none, RootShell::consoleProgram, 0, false, ownFolder);
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        StepWords word;
        const auto call = followCalls (word, e.links, std::to_string (i)) + "recover " + std::to_string (i) + " "
                          + word (e.real.empty() ? e.folder : e.real) + " " + (e.caseFrom.empty() ? "-" : word (e.caseFrom))
                          + " " + word (e.stepFolder) + " " + word (e.name) + "\n";
        text += word.prelude + call;
    }
    return text + tail (ownFolder);
}

const char* statusName (StepResult::Status status)
{
    switch (status)
    {
        case StepResult::Status::ok: return StepLine::ok;
        case StepResult::Status::nothingToDo: return StepLine::nothingToDo;
        case StepResult::Status::refused: return StepLine::refused;
        case StepResult::Status::failed: return StepLine::failed;
        case StepResult::Status::notRun: break;
    }
    return "not run";
}

std::vector<StepResult> readStepResults (const std::string& output, std::size_t numSteps)
{
    std::vector<StepResult> results (numSteps);
    const std::string_view prefix = StepLine::prefix;
    const std::string failed = std::string (StepLine::failed) + " ";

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
        if (rest == StepLine::ok)
            result = { StepResult::Status::ok, {} };
        else if (rest == StepLine::nothingToDo)
            result = { StepResult::Status::nothingToDo, {} };
        else if (rest == StepLine::refused)
            result = { StepResult::Status::refused, {} };
        else if (rest == std::string (StepLine::refused) + " " + StepLine::replaceable)
            result = { StepResult::Status::refused, StepLine::replaceable };
        else if (rest == std::string (StepLine::refused) + " " + StepLine::replaced)
            result = { StepResult::Status::refused, StepLine::replaced };
        else if (rest.substr (0, failed.size()) == failed)
            result = { StepResult::Status::failed, std::string (rest.substr (failed.size())) };
    }

    return results;
}
} // namespace Kavrin
