// The window's line in the log, as root's own text writes it at its end: run under every /bin/sh a Mac
// or this machine may have, against a folder of the test's own that stands in for "/" (the test's
// account stands in for root), so that it runs as an ordinary account, as a Mac's jobs run it.
#include "JsonText.h"
#include "RootShell.h"
#include "ShellRunner.h"
#include "Wording.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using Kavrin::Json;
namespace RunLog = Kavrin::RunLog;

std::vector<std::string> shells()
{
    std::vector<std::string> found;
    for (const char* shell : { "/bin/sh", "/bin/dash", "/bin/bash" })
        if (::access (shell, X_OK) == 0)
            found.emplace_back (shell);
    return found;
}

// A "/" of the test's own with Library/Logs in it, both 0755 as a Mac has them closed to others.
struct Place
{
    fs::path top;
    fs::path logs = top / RunLog::library / RunLog::logs;
    fs::path log = logs / RunLog::file;
    fs::path lock = logs / RunLog::lock;
    fs::path takeover = logs / RunLog::takeover;

    explicit Place (const std::string& name = "log")
        : top (fs::canonical (fs::temp_directory_path()) / ("kavrin-window-" + name + "-" + std::to_string (::getpid())))
    {
        fs::remove_all (top);
        fs::create_directories (logs);
        fs::permissions (top / RunLog::library, fs::perms (0755));
        fs::permissions (logs, fs::perms (0755));
    }
    ~Place() { fs::remove_all (top); }

    std::vector<std::string> lines() const
    {
        std::ifstream in (log);
        std::vector<std::string> all;
        for (std::string line; std::getline (in, line);)
            all.push_back (line);
        return all;
    }
};

// Root's window text for steps that report `said` (one word each; "" says nothing), ending with its
// log part for `log`, written into the place as a script.
fs::path windowScript (const Place& place, const std::vector<std::string>& said, Kavrin::WindowLog log, uid_t owner = ::getuid())
{
    Kavrin::RemovalPlan plan;
    plan.rules = &Kavrin::buildRules();
    for (std::size_t i = 0; i < said.size(); ++i)
        plan.steps.push_back ({ Kavrin::RemovalStep::Kind::stopProcess, "step" + std::to_string (i), {}, 0 });
    log.top = place.top.string();
    log.owner = owner;
    auto text = Kavrin::removalShellText (plan, Kavrin::RootShell::runnerScript, 0, &log);
    // Each step reports the case's word instead of stopping a process.
    for (std::size_t i = 0; i < said.size(); ++i)
    {
        const auto call = "stop_process " + std::to_string (i) + " \"step" + std::to_string (i) + "\"\n";
        const auto at = text.find (call);
        EXPECT_NE (at, std::string::npos) << call;
        if (at != std::string::npos)
            text.replace (at, call.size(), said[i].empty() ? std::string() : "status " + std::to_string (i) + " " + Kavrin::quoteForShell (said[i]) + "\n");
    }
    const auto script = place.top / "root-text.sh";
    std::ofstream (script) << text << "\n";
    return script;
}

std::string runScript (const std::string& shell, const fs::path& script, const std::string& before = {})
{
    return Kavrin::runShellCommand (before + shell + " " + Kavrin::quoteForShell (script.string()) + " 2>&1");
}

// What the log part said of itself: "ok", or why nothing was written.
std::string loggedIn (const std::string& output)
{
    const std::string prefix = Kavrin::StepLine::log;
    const auto at = output.find (prefix);
    if (at == std::string::npos)
        return "(no word: " + output + ")";
    return output.substr (at + prefix.size(), output.find ('\n', at) - at - prefix.size());
}

Kavrin::WindowLog oneRemovedPath()
{
    Kavrin::WindowLog log;
    log.arguments = { "window", "kps" };
    log.present = { { "/Library/Audio/Plug-Ins/VST/A.vst", { 0 } } };
    return log;
}

void setAge (const fs::path& path, long secondsAgo)
{
    struct timeval times[2] = {};
    ::gettimeofday (&times[0], nullptr);
    times[0].tv_sec -= secondsAgo;
    times[1] = times[0];
    ASSERT_EQ (::utimes (path.c_str(), times), 0) << path;
}

// Each path goes into the list its steps' own words put it in (one that failed or said nothing
// leaves it only when it is still there), and the line is the console's document with the same
// lists: the same keys in the same order, the time as the console writes it, and every name
// escaped. The line is printable ASCII whatever the names hold.
TEST (WindowLogLine, SaysWhatEachStepReportedInTheConsolesFormat)
{
    for (const auto& shell : shells())
    {
        const Place place;
        const auto at = [&place] (const std::string& name) { return (place.top / "A" / name).string(); };
        const auto odd = at ("odd \xff \xc2\x85 \u202e \u2028 \u2029 \u200b \xc3\xa9 \x7f");
        Kavrin::WindowLog log;
        log.arguments = { "window", "kps", "klp2d" };
        // clang-format off
        log.present = {
            { at ("gone"),                   { 0 } },
            { at ("refused"),                { 1 } },
            { at ("failed, still there"),    { 2 } },
            { at ("failed, gone"),           { 2 } },
            { at ("nothing to do"),          { 3 } },
            { at ("nothing to do, back"),    { 3 } },
            { at ("said nothing, there"),    { 4 } },
            { at ("said nothing, gone"),     { 4 } },
            { at ("refused by one of two"),  { 0, 1 } },
            { odd,                           { 2 } },
        };
        // clang-format on
        log.refused = { "/B/unproven \u202e" };
        log.kept = { "/K/kept\u2029" };
        // "nothing to do, back": another account moved it away while root looked, and back.
        for (const auto& there : { at ("failed, still there"), at ("said nothing, there"), at ("nothing to do, back"), odd })
        {
            fs::create_directories (fs::path (there).parent_path());
            std::ofstream (there) << "x\n";
        }

        const auto output = runScript (shell, windowScript (place, { "ok", "refused replaceable", "failed rm: x", "nothing to do", "" }, log));
        EXPECT_EQ (loggedIn (output), "ok") << shell;
        const auto lines = place.lines();
        ASSERT_EQ (lines.size(), 1u) << shell << ": " << output;
        const auto& line = lines[0];
        EXPECT_TRUE (Kavrin::isPrintableAscii (line)) << shell << ": " << line;
        for (const char* escaped : { "\\ufffd", "\\u0085", "\\u202e", "\\u2028", "\\u2029", "\\u200b", "\\u00e9", "\\u007f" })
            EXPECT_NE (line.find (escaped), std::string::npos) << shell << ": " << escaped << " in " << line;

        const auto written = Json::parse (line);
        const std::string time = written.value ("time", "");
        EXPECT_TRUE (std::regex_match (time, std::regex ("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"))) << time;
        const std::vector<std::string> removed { at ("gone"), at ("failed, gone"), at ("nothing to do"), at ("said nothing, gone") };
        const std::vector<std::string> refused { at ("refused"), at ("refused by one of two"), "/B/unproven \u202e" };
        const std::vector<std::string> left { at ("failed, still there"), at ("nothing to do, back"), at ("said nothing, there"), odd };
        const auto console = Kavrin::documentText (Kavrin::logDocument (time, log.arguments, removed, refused, log.kept, left, 2), -1);
        EXPECT_EQ (written, Json::parse (console)) << shell << "\n  the window's: " << line << "\n  the console's: " << console;

        // Nothing refused or left: exit code 0, unless the Option-clicked bundle stayed.
        auto complete = log;
        complete.refused.clear();
        fs::remove (at ("nothing to do, back"));
        for (const bool shortOfRequest : { false, true })
        {
            const Place again ("complete");
            complete.shortOfRequest = shortOfRequest;
            const auto run = runScript (shell, windowScript (again, { "ok", "ok", "ok", "nothing to do", "ok" }, complete));
            const auto all = again.lines();
            ASSERT_EQ (all.size(), 1u) << shell << ": " << run;
            EXPECT_EQ (Json::parse (all[0])["exitCode"], shortOfRequest ? 2 : 0) << shell << ": " << all[0];
            EXPECT_EQ (Json::parse (all[0])["left"], Json::array()) << shell;
        }
    }
}

// Four runs at once while a fifth holds the lock: none writes until it is given back, then each
// writes its whole line in turn (one may give it back between another's try and its look); the lock
// is gone afterwards.
TEST (WindowLogLine, RunsAtOnceWriteInTurnOnceTheLockIsFree)
{
    const std::vector<std::string> runs { "one", "two", "three", "four" };
    for (const auto& shell : shells())
    {
        const Place place;
        const auto script = windowScript (place, { "ok" }, oneRemovedPath());
        fs::create_directory (place.lock);
        const auto q = [] (const fs::path& p) { return Kavrin::quoteForShell (p.string()); };
        std::string driver;
        for (const auto& run : runs)
            driver += shell + " " + q (script) + " >" + q (place.top / run) + " 2>&1 & ";
        driver += "sleep 0.6; [ ! -e " + q (place.log) + " ] || echo written while held; rmdir " + q (place.lock) + "; wait";
        EXPECT_EQ (Kavrin::runShellCommand (driver), "") << shell;
        for (const auto& run : runs)
        {
            std::ifstream in (place.top / run);
            std::stringstream output;
            output << in.rdbuf();
            EXPECT_EQ (loggedIn (output.str()), "ok") << shell << ", run " << run;
        }
        const auto lines = place.lines();
        ASSERT_EQ (lines.size(), runs.size()) << shell;
        for (const auto& line : lines)
            EXPECT_EQ (Json::parse (line)["removed"], Json::array ({ "/Library/Audio/Plug-Ins/VST/A.vst" })) << line;
        EXPECT_FALSE (fs::exists (place.lock)) << shell;
    }
}

// A lock is waited for 2 s and never taken from a run that holds it; one left by a run that died
// (older than a minute) is taken over, also when a takeover that died is left beside it; a fresh
// takeover beside it is another run taking it over now.
TEST (WindowLogLine, ALockIsWaitedForAndAStaleOneTakenOver)
{
    struct Case
    {
        const char* what;
        long lockAge, takeoverAge; // seconds; -1: none
        const char* said;
    };
    // clang-format off
    const std::vector<Case> cases = {
        { "a lock held",                            0,   -1,  "another run held its lock for more than 2 s" },
        { "a stale lock",                           600, -1,  "ok" },
        { "a stale lock and a stale takeover",      600, 600, "ok" },
        { "a stale lock being taken over by another", 600, 0, "another run held its lock for more than 2 s" },
    };
    // clang-format on
    for (const auto& shell : shells())
    {
        for (const auto& c : cases)
        {
            // Waiting is the same loop in every shell: its 2 s are spent once.
            if (std::string (c.said) != "ok" && shell != shells().front())
                continue;
            const Place place;
            const auto script = windowScript (place, { "ok" }, oneRemovedPath());
            for (const auto& [folder, age] : { std::pair { place.lock, c.lockAge }, std::pair { place.takeover, c.takeoverAge } })
                if (age >= 0)
                {
                    fs::create_directory (folder);
                    setAge (folder, age);
                }
            const auto output = runScript (shell, script);
            const auto what = shell + ", " + c.what;
            EXPECT_EQ (loggedIn (output), c.said) << what;
            const bool written = std::string (c.said) == "ok";
            EXPECT_EQ (place.lines().size(), written ? 1u : 0u) << what;
            EXPECT_EQ (fs::exists (place.lock), ! written) << what << ": another's lock stays, the run's own goes";
            EXPECT_EQ (fs::exists (place.takeover), c.takeoverAge == 0) << what;
        }
    }
}

// Nothing is written through a link or into a folder others may change, nor into a log that is not
// root's (the test's account's) regular file that no one else can write; what a link
// leads to is untouched, and the lock is given back.
TEST (WindowLogLine, NoLineGoesThroughALinkOrIntoWhatOthersMayChange)
{
    struct Case
    {
        const char* what;
        std::function<void (const Place&)> make;
        const char* said;
        bool otherOwner = false;
    };
    const auto elsewhere = [] (const Place& p) { return p.top / "elsewhere"; };
    // clang-format off
    const std::vector<Case> cases = {
        { "Library is a link",         [&] (const Place& p) { fs::rename (p.top / RunLog::library, elsewhere (p)); fs::create_directory_symlink (elsewhere (p), p.top / RunLog::library); },
                                       "Library is a link or cannot be entered" },
        { "Logs is a link",            [&] (const Place& p) { fs::rename (p.logs, elsewhere (p)); fs::create_directory_symlink (elsewhere (p), p.logs); },
                                       "Logs is a link or cannot be entered" },
        { "Logs open to all",          [] (const Place& p) { fs::permissions (p.logs, fs::perms (0777)); },  "Logs is not root's alone" },
        { "Library another's",         [] (const Place&) {},  "Library is not root's alone", true },
        { "the log is a link",         [&] (const Place& p) { std::ofstream (elsewhere (p)) << "theirs\n"; fs::create_symlink (elsewhere (p), p.log); },
                                       "the log is a link" },
        { "the log open to its group", [] (const Place& p) { std::ofstream (p.log) << ""; fs::permissions (p.log, fs::perms (0664)); },
                                       "the log is not a regular file of root's that only root can write" },
        { "the log is a FIFO",         [] (const Place& p) { ASSERT_EQ (::mkfifo (p.log.c_str(), 0644), 0); },
                                       "the log is not a regular file of root's that only root can write" },
        { "the log is a folder",       [] (const Place& p) { fs::create_directory (p.log); },
                                       "the log is not a regular file of root's that only root can write" },
    };
    // clang-format on
    for (const auto& shell : shells())
    {
        for (const auto& c : cases)
        {
            const Place place;
            c.make (place);
            // Another owner than the test's account: then none of the folders is "root's".
            const auto script = windowScript (place, { "ok" }, oneRemovedPath(), ::getuid() + (c.otherOwner ? 1 : 0));
            const auto output = runScript (shell, script);
            const auto what = shell + ", " + c.what;
            EXPECT_EQ (loggedIn (output), c.said) << what;
            EXPECT_FALSE (fs::exists (place.lock)) << what;
            for (const auto& file : { place.log, elsewhere (place), elsewhere (place) / RunLog::logs / RunLog::file, elsewhere (place) / RunLog::file })
            {
                std::error_code error;
                if (fs::is_regular_file (fs::symlink_status (file, error)))
                {
                    std::ifstream in (file);
                    std::stringstream content;
                    content << in.rdbuf();
                    EXPECT_TRUE (content.str().empty() || content.str() == "theirs\n") << what << ": " << file << " holds " << content.str();
                }
            }
        }
    }
}

// Any account may give the log a second name where it can write (a Mac allows a hard link to a file
// one cannot write): that stops no line, since the name root writes to is the administrators' alone.
TEST (WindowLogLine, ASecondNameForTheLogStopsNoLine)
{
    for (const auto& shell : shells())
    {
        const Place place;
        std::ofstream (place.log) << "{\"earlier\":true}\n";
        fs::permissions (place.log, fs::perms (0644));
        fs::create_hard_link (place.log, place.top / "second name");
        const auto output = runScript (shell, windowScript (place, { "ok" }, oneRemovedPath()));
        EXPECT_EQ (loggedIn (output), "ok") << shell;
        EXPECT_EQ (place.lines().size(), 2u) << shell << ": " << output;
    }
}

// A line that does not fit (a full disk; here the file size limit) is cut off again: the log keeps
// the lines it had, and no part of the new one.
TEST (WindowLogLine, APartOfALineIsCutOffAgain)
{
    auto log = oneRemovedPath();
    for (int i = 0; i < 200; ++i)
        log.present.push_back ({ "/Library/Audio/Plug-Ins/VST/Kavrin entry " + std::to_string (i) + ".vst", { 0 } });
    for (const auto& shell : shells())
    {
        const Place place;
        std::ofstream (place.log) << "{\"earlier\":true}\n";
        fs::permissions (place.log, fs::perms (0644));
        const auto script = windowScript (place, { "ok" }, log);
        const auto output = runScript (shell, script, "trap '' XFSZ; ulimit -f 2; ");
        EXPECT_EQ (loggedIn (output), "the line could not be written") << shell;
        EXPECT_EQ (place.lines(), std::vector<std::string> { "{\"earlier\":true}" }) << shell;
        EXPECT_FALSE (fs::exists (place.lock)) << shell;
    }
}
} // namespace
