#include "RootShell.h"

#include "Wording.h"

#include <charconv>
#include <stdexcept>
#include <string_view>

namespace Kavrin
{
namespace
{
// The functions every text starts with. @PREFIX@, @OK@ … stand for the StepLine words, so that the
// protocol is spelled once. Every tool is called by absolute path.
constexpr const char* functions = R"sh(status() { printf '@PREFIX@%s %s\n' "$1" "$2"; }
first_line() { printf '%s\n' "$1" | LC_ALL=C /usr/bin/sed -n -e '1s/[[:cntrl:]]/?/g' -e 1p; }
run() {
    n=$1 q=$2
    shift 2
    e=$("$@" 2>&1)
    s=$?
    case $q in -) ;; *) case $e in *"$q"*) status "$n" '@NOTHING@'; return ;; esac ;; esac
    if [ "$s" = 0 ]; then status "$n" '@OK@'; return; fi
    [ -n "$e" ] || e="exit status $s"
    status "$n" "@FAILED@ $(first_line "$e")"
}
unload() {
    /bin/launchctl print "$1" >/dev/null 2>&1 || { u=none; return; }
    b=$(/bin/launchctl bootout "$1" 2>&1)
    t=0
    while /bin/launchctl print "$1" >/dev/null 2>&1; do
        if [ "$t" -ge 10 ]; then u="@FAILED@ $(first_line "${b:-still loaded after 10 s}")"; return; fi
        /bin/sleep 1
        t=$((t + 1))
    done
    u=@OK@
}
said() {
    case $2 in none) status "$1" '@NOTHING@' ;; *) status "$1" "$2" ;; esac
}
stop_daemon() {
    unload "@SYSTEM@/$2"
    said "$1" "$u"
}
stop_agent() {
    n=$1 l=$2
    shift 2
    r=none
    for i in "$@"; do
        /bin/launchctl print "@SESSION@$i" >/dev/null 2>&1 || continue
        unload "@SESSION@$i/$l"
        case $u in none) ;; @OK@) [ "$r" = none ] && r=$u ;; *) r=$u ;; esac
    done
    said "$n" "$r"
}
stop_process() {
    run "$1" 'No matching processes' /usr/bin/killall "$2"
}
replaceable() {
    d=$1
    while [ "$d" != / ]; do
        p=${d%/*}
        [ -n "$p" ] || p=/
        if [ -z "$(/usr/bin/find "$d" -maxdepth 0 -user 0)" ] && [ -n "$(/usr/bin/find "$p" -maxdepth 0 -perm -0002 ! -perm -1000)" ]; then return 0; fi
        d=$p
    done
    return 1
}
small() {
    printf '%s.' "$1" | LC_ALL=C /usr/bin/tr A-Z a-z
}
written() {
    [ "$1" = "$2" ] && return 0
    [ "$3" = nocase ] || return 1
    [ "$(small "$1")" = "$(small "$2")" ]
}
remove_in() {
    n=$1 f=$2 c=$3
    shift 3
    if cd -P -- "$f" 2>/dev/null; then
        w=$(/bin/pwd -P; echo .)
        w=${w%.}
        w=${w%?}
        if ! written "$w" "$f" "$c"; then status "$n" '@REFUSED@'
        elif replaceable "$w"; then status "$n" '@REFUSED@ @REPLACEABLE@'
        else run "$n" - /bin/rm -Rf -- "$@"
        fi
    elif [ -L "$f" ]; then status "$n" '@REFUSED@'
    elif [ -e "$f" ]; then status "$n" '@FAILED@ the folder cannot be entered'
    else status "$n" '@NOTHING@'
    fi
}
remove_as() {
    n=$1 u=$2
    shift 2
    cd /
    if [ "$limit" = 0 ]; then run "$n" - /usr/bin/sudo -n -u "#$u" /bin/rm -Rf -- "$@"; return; fi
    o=$(/usr/bin/mktemp -d /tmp/kavrin-step.XXXXXX) || { status "$n" '@FAILED@ no folder for its output'; return; }
    /usr/bin/sudo -n -u "#$u" /bin/rm -Rf -- "$@" >"$o/out" 2>&1 </dev/null &
    k=$!
    (
        /bin/sleep "$limit" &
        z=$!
        trap '/bin/kill "$z" 2>/dev/null; exit 0' TERM
        wait "$z" || exit 0
        : >"$o/late"
        /usr/bin/pkill -KILL -P "$k"
        /bin/kill -KILL "$k"
    ) &
    w=$!
    wait "$k"
    s=$?
    /bin/kill -TERM "$w" 2>/dev/null
    wait "$w"
    e=$(/bin/cat "$o/out")
    if [ -e "$o/late" ]; then e="timed out after $limit s"; s=1; fi
    /bin/rm -Rf -- "$o"
    if [ "$s" = 0 ]; then status "$n" '@OK@'; return; fi
    [ -n "$e" ] || e="exit status $s"
    status "$n" "@FAILED@ $(first_line "$e")"
}
forget_receipt() {
    run "$1" 'No receipt for' /usr/sbin/pkgutil --forget "$2"
}
)sh";

// What the functions mean, for a reader of the text (the sample carries it; root's own text does not).
constexpr const char* functionNotes = R"(# status N WORDS: step N's one status line.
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
# written ANSWER FOLDER CASE: the kernel's answer names FOLDER as the plan wrote it: exactly, or,
#   where every folder on its way ignores case in names (CASE is nocase, a Mac's default volume),
#   ignoring ASCII case only (small: LC_ALL=C, capitals A to Z made small, with a "." so that no
#   trailing line feed is lost). The kernel may spell a folder as it was made, or as a name cache
#   last saw it.
# remove_in N FOLDER CASE NAME...: enters FOLDER without following links and asks the kernel where the
#   shell now is (bash works $PWD out from the path before it changes folder, so a swap in between
#   would pass a $PWD test). The "." keeps a trailing line feed of a folder's name from being
#   dropped; then the one pwd prints goes. Removing by name inside the folder keeps later changes
#   above it from mattering. A folder that is a link, or hangs from one, is refused.
# replaceable FOLDER: a folder from FOLDER up to / that is not root's lies in a folder that others
#   may write without the sticky bit, so another account could have put it there by a rename,
#   which no link test sees (find's tests, since stat's options differ between BSD and GNU).
# remove_as N UID PATH...: the account's own rights remove what lies in its home. With a $limit
#   in seconds (the console program's), the account's rm may take that long: then root kills
#   sudo and what it started (a stopped process ignores SIGTERM, and macOS has no timeout
#   command), says "timed out after N s" and goes on. Its output goes to a file of root's, since
#   a stopped rm would hold a pipe open.
)";

std::string withStepWords (std::string text, const PlatformRules& rules)
{
    const std::pair<std::string_view, std::string_view> words[] = {
        { "@PREFIX@", StepLine::prefix },   { "@OK@", StepLine::ok },         { "@NOTHING@", StepLine::nothingToDo },
        { "@REFUSED@", StepLine::refused }, { "@FAILED@", StepLine::failed }, { "@SYSTEM@", rules.systemDomain },
        { "@SESSION@", rules.sessionDomain }, { "@REPLACEABLE@", StepLine::replaceable },
    };
    for (const auto& [token, word] : words)
        for (auto at = text.find (token); at != std::string::npos; at = text.find (token, at + word.size()))
            text.replace (at, token.size(), word);
    return text;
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
            if (! step.agent)
                return "stop_daemon " + number + " " + quoteForShell (step.label);
            std::string text = "stop_agent " + number + " " + quoteForShell (step.label);
            for (const auto uid : step.sessions)
                text += " " + std::to_string (uid);
            return text;
        }
        case RemovalStep::Kind::stopProcess: return "stop_process " + number + " " + quoteForShell (step.target);
        case RemovalStep::Kind::removeInFolder:
            return "remove_in " + number + " " + quoteForShell (step.target) + (step.ignoresCase ? " nocase" : " exact")
                   + words (step.paths, step.target);
        case RemovalStep::Kind::removeAsAccount:
            return "remove_as " + number + " " + std::to_string (step.account) + words (step.paths, {});
        case RemovalStep::Kind::forgetReceipt: return "forget_receipt " + number + " " + quoteForShell (step.target);
    }

    return {};
}

std::string shellText (const RemovalPlan& plan, RootShell shell, unsigned accountStepLimit, bool commented)
{
    if (plan.rules == nullptr)
        throw std::logic_error ("a removal plan without the rules it was made under");

    std::string text;

    if (shell == RootShell::consoleProgram)
        text += "PATH=/usr/bin:/bin:/usr/sbin:/sbin\nexport PATH\n";
    text += "limit=" + std::to_string (shell == RootShell::consoleProgram ? accountStepLimit : 0u) + "\n";

    if (commented)
        text += functionNotes;
    text += withStepWords (functions, *plan.rules);

    for (std::size_t i = 0; i < plan.steps.size(); ++i)
    {
        if (commented)
            text += "# " + escapeControlCharacters (stepDoing (plan.steps[i])) + "\n";
        text += stepText (plan.steps[i], i) + "\n";
    }

    return text + "cd /;echo " + StepLine::end + ";exit 0";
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

std::string removalShellText (const RemovalPlan& plan, RootShell shell, unsigned accountStepLimit)
{
    return shellText (plan, shell, accountStepLimit, false);
}

std::string commentedShellText (const RemovalPlan& plan, RootShell shell, unsigned accountStepLimit)
{
    return shellText (plan, shell, accountStepLimit, true);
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
        else if (rest.substr (0, failed.size()) == failed)
            result = { StepResult::Status::failed, std::string (rest.substr (failed.size())) };
    }

    return results;
}
} // namespace Kavrin
