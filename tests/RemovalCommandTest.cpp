#include "RemovalCommand.h"
#include "RemovalRun.h"
#include "ShellRunner.h"
#include "Wording.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
const std::string runner = "\"/Apps/K.app/Contents/Resources/Kavrin-360 Uninstall\"";
const Kavrin::RemovalContext context { { { "/Users/ann", 501 } } };

StatusMap noMarks()
{
    StatusMap marks;
    for (const auto& list : Kavrin::catalogueLists())
        marks[list.entries] = false;
    return marks;
}

struct CommandTest : ::testing::Test
{};

TEST_F (CommandTest, NothingMarkedStillStartsTheRunnerAndEndsWithRootsEndLine)
{
    const auto plan = Kavrin::planRemoval (noMarks(), context, {}, Kavrin::macRules());
    EXPECT_TRUE (plan.steps.empty());

    const auto text = Kavrin::buildRemovalCommand (runner, Kavrin::removalShellText (plan, Kavrin::RootShell::runnerScript));
    EXPECT_EQ (text.rfind (runner + " 2>&1 <<END\ndo shell script \"", 0), 0u) << text;
    const std::string closing = "cd /;echo kavrin-end;exit 0'\" with prompt \"" + std::string (Kavrin::authenticationPrompt)
                                + "\" with administrator privileges\nEND";
    EXPECT_EQ (text.substr (text.size() - closing.size()), closing);
    // Root's shell starts from nothing but PATH, whatever the user's environment holds.
    EXPECT_NE (text.find ("do shell script \"/usr/bin/env -i PATH=/usr/bin:/bin:/usr/sbin:/sbin /bin/sh -c '"), std::string::npos);
}

TEST (StepResults, OnlyRootsOwnStatusLinesCount)
{
    // Carriage returns are what osascript makes of the shell's line feeds.
    const std::string output = "kavrin-step 0 ok\rkavrin-step 1 nothing to do\rnoise kavrin-step 2 ok\r"
                               "kavrin-step 3 failed rm: cannot remove './X': Operation not permitted\n"
                               "kavrin-step 4 refused\rkavrin-step 9 ok\rkavrin-step 99999999999999999999999 ok\r"
                               "kavrin-step 5 maybe\rkavrin-step 6ok\rkavrin-end\n";
    const auto results = Kavrin::readStepResults (output, 7);
    using S = Kavrin::StepResult::Status;
    std::vector<S> statuses;
    for (const auto& r : results)
        statuses.push_back (r.status);
    EXPECT_EQ (statuses, (std::vector<S> { S::ok, S::nothingToDo, S::notRun, S::failed, S::refused, S::notRun, S::notRun }));
    EXPECT_EQ (results[3].error, "rm: cannot remove './X': Operation not permitted");
    // The hint needs root's own plan to have touched an application, and the line's own ending.
    Kavrin::RemovalPlan plan;
    plan.steps.resize (7);
    plan.steps[3] = { Kavrin::RemovalStep::Kind::removeInFolder, "/Library/Audio/Plug-Ins/VST", { "/Library/Audio/Plug-Ins/VST/X" }, 0 };
    EXPECT_FALSE (Kavrin::blockedByAppManagement (plan, results)) << "nothing of an application was planned";
    plan.steps[3] = { Kavrin::RemovalStep::Kind::removeInFolder, "/Applications/Kavrin Audio", { "/Applications/Kavrin Audio/X" }, 0 };
    EXPECT_TRUE (Kavrin::blockedByAppManagement (plan, results));
    plan.steps[3] = { Kavrin::RemovalStep::Kind::removeAsAccount, {}, { "/Users/ann/Apps/K.app/Contents" }, 501 };
    EXPECT_TRUE (Kavrin::blockedByAppManagement (plan, results));
    auto named = results;
    named[3].error = "rm: cannot remove './Operation not permitted/x': Permission denied";
    EXPECT_FALSE (Kavrin::blockedByAppManagement (plan, named)) << "a name is not the system's answer";
}

TEST (ShellQuoting, EverySpecialCharacterIsTakenLiterally)
{
    struct Case
    {
        std::string in, quoted, escaped;
    };
    // Quoted for the superuser's shell, then escaped for the AppleScript literal and the here-document.
    const Case cases[] = {
        { "/plain path", R"("/plain path")", "/plain path" },
        { R"(a"b)", R"("a\"b")", R"(a\\\\\\"b)" },
        { "a$b", R"("a\$b")", R"(a\\\\\$b)" },
        { "a`b", R"("a\`b")", R"(a\\\\\`b)" },
        { R"(a\b)", R"("a\\b")", R"(a\\\\\\\\b)" },
        { "a'b", R"("a'b")", "a'b" },
        { "a\nb", "\"a\nb\"", R"(a\\nb)" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (Kavrin::quoteForShell (c.in), c.quoted) << c.in;
        EXPECT_EQ (Kavrin::escapeForRunnerScript (c.quoted), R"(\\")" + c.escaped + R"(\\")") << c.in;
    }
}
// osascript reads the window's statement as AppleScript source, in an encoding nobody has shown
// for an application started from the Finder: every byte it reads is printable ASCII, whatever the
// names of the homes, the bundle's folder and the entries.
TEST (RunnerInput, IsPrintableAsciiWhateverTheNames)
{
    using Step = Kavrin::RemovalStep;
    Kavrin::RemovalPlan plan;
    plan.rules = &Kavrin::macRules();
    const std::string folder = "/Applications/Outils \xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac";
    plan.steps = {
        { Step::Kind::removeInFolder, folder, { folder + "/Kavrin-360 Uninstall.app" }, 0, {}, false, {}, "/" },
        { Step::Kind::removeAsAccount, {}, { "/Users/jos\xc3\xa9/Library/Preferences/com.kavrin-audio.plist", "/Users/x/\xff\x01\x7f\n" }, 501 },
    };
    const auto command = Kavrin::buildRemovalCommand (runner, Kavrin::removalShellText (plan, Kavrin::RootShell::runnerScript));
    const auto start = command.find ("<<END\n") + 6, end = command.rfind ("\nEND");
    ASSERT_LT (start, end);
    const auto statement = command.substr (start, end - start);
    EXPECT_TRUE (Kavrin::isPrintableAscii (statement)) << statement;
    EXPECT_NE (statement.find ("jos\\\\\\\\303\\\\\\\\251"), std::string::npos) << "the name is there, as escapes: " << statement;
}

// Each name reaches root's shell byte for byte through its escapes, under every shell a Mac or this
// machine may have as /bin/sh; names one byte away stay.
TEST (RunnerInput, EveryByteOfANameReachesRootAsWritten)
{
    const auto base = fs::canonical (fs::temp_directory_path()) / ("kavrin-words-" + std::to_string (::getpid()));
    const auto folder = (base / "Outils \xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac").string();
    // clang-format off
    const std::vector<std::pair<std::string, std::string>> names = {  // { removed, kept one byte away }
        { "\xc3\xa9",                         "e" },
        { "\xe6\x97\xa5\xe6\x9c\xac.vst",             "\xe6\x97\xa5.vst" },
        { "ends in line feeds\n\n",            "ends in line feeds\n" },
        { "quote' percent% back\\slash \xc3\xa9", "quote' percent% back\\slash e" },
        { "\xff\xfe not UTF-8",                 "\xff not UTF-8" },
        { "\x01\ttab and control \x7f",          "\x01 tab and control \x7f" },
        { "%s %d \\0101 \xc3\xa9",                "%s %d \\0101 e" },
        { "-\xc3\xa9 a leading dash",           "-e a leading dash" },
    };
    // clang-format on
    Kavrin::RemovalPlan plan;
    plan.rules = &Kavrin::linuxRules();
    Kavrin::RemovalStep step { Kavrin::RemovalStep::Kind::removeInFolder, folder, {}, 0 };
    for (const auto& [gone, kept] : names)
        step.paths.push_back (folder + "/" + gone);
    plan.steps = { step };
    auto text = Kavrin::removalShellText (plan, Kavrin::RootShell::runnerScript);
    // Who owns the folders above the test's is not this test's business (find answers nothing).
    const auto standIn = (base / "find").string();
    for (auto at = text.find ("/usr/bin/find"); at != std::string::npos; at = text.find ("/usr/bin/find", at))
        text.replace (at, 13, standIn);

    for (const char* shell : { "/bin/sh", "/bin/dash", "/bin/bash" })
    {
        if (::access (shell, X_OK) != 0)
            continue;
        fs::remove_all (base);
        fs::create_directories (folder);
        std::ofstream (standIn) << "#!/bin/sh\nexit 0\n";
        fs::permissions (standIn, fs::perms (0755));
        for (const auto& [gone, kept] : names)
        {
            std::ofstream (folder + "/" + gone) << "ours\n";
            std::ofstream (folder + "/" + kept) << "not named\n";
        }
        std::ofstream (base / "root-text.sh") << text << "\n";
        const auto output = Kavrin::runShellCommand (std::string (shell) + " " + Kavrin::quoteForShell ((base / "root-text.sh").string()) + " 2>&1");
        EXPECT_EQ (Kavrin::readStepResults (output, 1)[0].status, Kavrin::StepResult::Status::ok) << shell << ": " << output;
        for (const auto& [gone, kept] : names)
        {
            EXPECT_FALSE (fs::exists (folder + "/" + gone)) << shell << ": " << Kavrin::escapeControlCharacters (gone);
            EXPECT_TRUE (fs::exists (folder + "/" + kept)) << shell << ": " << Kavrin::escapeControlCharacters (kept);
        }
    }
    fs::remove_all (base);
}

// Root's text under this machine's rules and the Mac's: one call per step, in the plan's order, each
// naming the plan's own (resolved) folder.
struct RootText : ::testing::TestWithParam<const Kavrin::PlatformRules*>
{};

TEST_P (RootText, EveryStepIsOneCallInThePlansOrder)
{
    StatusMap marks = noMarks();
    for (auto& [list, marked] : marks)
        marked = list != Kavrin::catalogueList (Kavrin::ListId::tester).entries;
    Kavrin::RemovalContext everything { { { "/Users/ann", 501 } } };
    everything.sessions = { 501 };
    const auto plan = Kavrin::planRemoval (marks, everything, {}, *GetParam());
    const auto text = Kavrin::removalShellText (plan, Kavrin::RootShell::consoleProgram);

    // Each step's own function, called with its number, at the start of a line.
    const auto function = [] (const Kavrin::RemovalStep& step) -> std::string {
        using Kind = Kavrin::RemovalStep::Kind;
        switch (step.kind)
        {
            case Kind::stopService: return step.agent ? "stop_agent" : "stop_daemon";
            case Kind::stopProcess: return "stop_process";
            case Kind::removeInFolder: return step.byIdentity ? "remove_one" : "remove_in";
            case Kind::removeAsAccount: return "remove_as";
            case Kind::forgetReceipt: return "forget_receipt";
            case Kind::endProcess: return "end_process";
        }
        return {};
    };
    std::size_t from = 0;
    for (std::size_t i = 0; i < plan.steps.size(); ++i)
    {
        const auto& step = plan.steps[i];
        auto call = "\n" + function (step) + " " + std::to_string (i) + " ";
        if (step.kind == Kavrin::RemovalStep::Kind::removeInFolder)
            call += Kavrin::quoteForShell (step.target);
        const auto at = text.find (call, from);
        ASSERT_NE (at, std::string::npos) << "step " << i << " " << step.target;
        from = at + 1;
    }
    const bool resolved = text.find ("\"/private/tmp\"") != std::string::npos;
    EXPECT_EQ (resolved, ! GetParam()->fixedLinks.empty());
}

INSTANTIATE_TEST_SUITE_P (Rules, RootText, ::testing::Values (&Kavrin::linuxRules(), &Kavrin::macRules()),
                          [] (const auto& rules) { return std::string (rules.param->name); });

// The kernel's answer for a step's folder is accepted exactly, or ignoring ASCII case where the
// step's volume does, alike by root's own comparison (run by /bin/sh as root's text runs it) and by
// the plan's check in C++: one table for both, so the two cannot drift apart.
TEST (RootGuard, RootAndTheCheckAcceptTheSameSpellingsOfAFolder)
{
    Kavrin::RemovalPlan none;
    none.rules = &Kavrin::macRules();
    auto functions = Kavrin::removalShellText (none, Kavrin::RootShell::runnerScript);
    functions.erase (functions.rfind ("cd /;echo"));

    struct Case
    {
        const char* what;
        std::string answer;
        bool fromTheRoot, belowPlugIns, exactly;
    };
    const std::string folder = "/Library/Audio/Plug-Ins/VST";
    // clang-format off
    const Case cases[] = {
        { "as written",                    folder,                              true,  true,  true  },
        { "the last name spelt otherwise", "/Library/Audio/Plug-Ins/Vst",       true,  true,  false },
        { "a name above spelt otherwise",  "/Library/Audio/Plug-ins/VST",       true,  false, false },
        { "every letter otherwise",        "/LIBRARY/AUDIO/PLUG-INS/VST",       true,  false, false },
        { "non-ASCII letters do not fold", "/Library/Audio/Plug-Ins/V\xc3\x84", false, false, false },
        { "a trailing line feed more",     folder + "\n",                      false, false, false },
        { "elsewhere",                     "/Users/eve/VST",                    false, false, false },
        { "the same length, other names",  "/Library/Audio/Plug-Ins/VS1",       false, false, false },
        { "a component more",              "/Library/Audio/Plug/Ins/VST",       false, false, false },
        { "a glob is no pattern",          "/Library/Audio/Plug-Ins/*",         false, false, false },
    };
    // clang-format on
    const auto script = fs::temp_directory_path() / ("kavrin-guard-" + std::to_string (::getpid()) + ".sh");
    std::ofstream (script) << functions << "if written \"$1\" \"$2\" \"$3\"; then echo yes; else echo no; fi\n";
    const auto rootAccepts = [&] (const std::string& answer, const std::string& from) {
        return Kavrin::runShellCommand ("/bin/sh " + Kavrin::quoteForShell (script.string()) + " " + Kavrin::quoteForShell (answer) + " "
                                        + Kavrin::quoteForShell (folder) + " " + Kavrin::quoteForShell (from))
               == "yes\n";
    };
    const auto checkAccepts = [&] (const std::string& answer, const std::string& from) {
        Kavrin::RemovalStep step { Kavrin::RemovalStep::Kind::removeInFolder, folder, {}, 0 };
        step.caseFrom = from == "-" ? std::string() : from;
        return Kavrin::isWrittenFolder (answer, step);
    };
    for (const auto& c : cases)
        for (const auto& [from, expected] : { std::pair<std::string, bool> { "/", c.fromTheRoot },
                                              { "/Library/Audio/Plug-Ins", c.belowPlugIns },
                                              { "-", c.exactly } })
        {
            EXPECT_EQ (rootAccepts (c.answer, from), expected) << c.what << ", from " << from << ": root";
            EXPECT_EQ (checkAccepts (c.answer, from), expected) << c.what << ", from " << from << ": the check";
        }
    EXPECT_FALSE (Kavrin::equalIgnoringAsciiCase ("/Applications/\xc3\x84", "/Applications/\xc3\xa4")) << "only ASCII letters fold";
    EXPECT_TRUE (Kavrin::equalIgnoringAsciiCase ("Kavrin Audio", "kAVRIN aUDIO"));
    fs::remove (script);

    // The plan writes each step's volume rule into the text.
    Kavrin::RemovalPlan plan;
    plan.rules = &Kavrin::macRules();
    plan.steps = { { Kavrin::RemovalStep::Kind::removeInFolder, folder, { folder + "/A.vst" }, 0 } };
    plan.steps[0].caseFrom = "/";
    EXPECT_NE (Kavrin::removalShellText (plan, Kavrin::RootShell::consoleProgram).find ("remove_in 0 \"" + folder + "\" \"/\" \"./A.vst\""),
               std::string::npos);
}

// Root asks find about a folder's way up only where this run has not yet seen it pass: a folder
// whose whole way up passed stays so for the run. Here find is a stand-in that counts its calls and
// answers "nothing replaceable" unless told otherwise; the shell runs root's own function.
TEST (RootGuard, AWayUpThatPassedOnceIsNotAskedAgainInTheRun)
{
    Kavrin::RemovalPlan none;
    none.rules = &Kavrin::macRules();
    auto functions = Kavrin::removalShellText (none, Kavrin::RootShell::runnerScript);
    functions.erase (functions.rfind ("cd /;echo"));
    const auto folder = fs::temp_directory_path() / ("kavrin-safe-" + std::to_string (::getpid()));
    fs::create_directories (folder);
    const auto stub = (folder / "find").string(), calls = (folder / "calls").string(), answer = (folder / "answer").string();
    // Only the first find, which every check asks, is counted: the second is asked only where a
    // folder on the way is not the caller's, which depends on who runs the test.
    std::ofstream (stub) << "#!/bin/sh\ncase \"$*\" in *-user*) echo x >>" << Kavrin::quoteForShell (calls) << " ;; esac\ncat "
                         << Kavrin::quoteForShell (answer) << " 2>/dev/null\n";
    fs::permissions (stub, fs::perms (0755));
    for (auto at = functions.find ("/usr/bin/find"); at != std::string::npos; at = functions.find ("/usr/bin/find", at))
        functions.replace (at, 13, stub);

    struct Ask
    {
        std::string folder;
        bool replaceable; // find's answer for this one
        int finds; // find's calls so far, after it
    };
    // clang-format off
    const std::vector<Ask> asks = {
        { "/Library/Audio/Plug-Ins/VST",        false, 1 },
        { "/Library/Audio/Plug-Ins/Components", false, 1 },  // the same way up
        { "/Library/Audio/Plug-Ins",            false, 1 },  // inside one that passed
        { "/Applications/Tools",                true,  2 },  // a new way up, and it fails ...
        { "/Applications/Other",                false, 3 },  // ... so the next is asked again
        { "/Applications/More",                 false, 3 },
        // A name with a line feed is never looked up nor listed: its folder could span two lines
        // of the list, or add one.
        { "/Library/Audio/Plug-Ins\n/Library/Audio/X", false, 4 },
        { "/Forged\n/Elsewhere/X",              false, 5 },
        { "/Elsewhere/Y",                       false, 6 },
    };
    // clang-format on
    std::string script = functions + "cd " + Kavrin::quoteForShell (folder.string()) + "\n";
    for (const auto& a : asks)
        script += (a.replaceable ? "echo yes >" : ": >") + Kavrin::quoteForShell (answer) + "\nreplaceable "
                  + Kavrin::quoteForShell (a.folder) + " && echo refused || echo passed\nwc -l <" + Kavrin::quoteForShell (calls) + "\n";
    std::ofstream (folder / "script.sh") << script;
    std::istringstream output (Kavrin::runShellCommand ("/bin/sh " + Kavrin::quoteForShell ((folder / "script.sh").string())));
    for (const auto& a : asks)
    {
        std::string said;
        int finds = 0;
        output >> said >> finds;
        EXPECT_EQ (said, a.replaceable ? "refused" : "passed") << a.folder;
        EXPECT_EQ (finds, a.finds) << a.folder;
    }
    fs::remove_all (folder);
}

// docs/root-shell.sample.sh is what a reviewer reads instead of the C++ that writes it: it must be
// the text of today's code. KAVRIN_REWRITE_GOLDEN=1 rewrites it.
TEST (RootShellSample, TheSampleIsTheTextTodaysCodeWrites)
{
    using Step = Kavrin::RemovalStep;
    Kavrin::RemovalPlan plan;
    plan.rules = &Kavrin::macRules();
    plan.steps = {
        { Step::Kind::stopService, "/Library/LaunchDaemons/com.kavrin-audio.K360Host.plist", {}, 0, "com.kavrin-audio.K360Host" },
        { Step::Kind::stopService, "/Library/LaunchAgents/com.kavrin-audio.Kavrin-Settings.plist", {}, 0, "com.kavrin-audio.Kavrin-Settings", true, { 501, 502 } },
        { Step::Kind::stopProcess, "Kavrin-Settings", {}, 0 },
        { Step::Kind::removeInFolder, "/Library/Audio/Plug-Ins/VST", { "/Library/Audio/Plug-Ins/VST/Kavrin-Panner.vst", "/Library/Audio/Plug-Ins/VST/Kavrin-Width$.vst" }, 0 },
        { Step::Kind::removeInFolder, "/Library/Audio/Plug-Ins/Components", { "/Library/Audio/Plug-Ins/Components/Kavrin-Panner.component" }, 0 },
        { Step::Kind::removeInFolder, "/Applications", { "/Applications/Kavrin Audio" }, 0 },
        { Step::Kind::removeInFolder, "/Library/Application Support/Kavrin Audio", { "/Library/Application Support/Kavrin Audio/Presets" }, 0, {}, false, {}, "/" },
        { Step::Kind::removeAsAccount, {}, { "/Users/ann/Library/Application Support/Kavrin Audio" }, 501 },
        { Step::Kind::removeAsAccount, {}, { "/Users/jos\xc3\xa9/Library/Application Support/Kavrin Audio" }, 502 },
        { Step::Kind::forgetReceipt, "com.kavrin-audio.pkg.Panner", {}, 0 },
        { Step::Kind::endProcess, "AudioComponentRegistrar", {}, 0 },
    };

    // An administrator moved the components to another disk behind a link of root's.
    plan.steps[4].real = "/Library/Studio/Components";
    plan.steps[4].links = { { "/Library/Audio/Plug-Ins/Components", "/Library/Studio/Components", 0 } };
    // The window's run logs its own line: the ticked products, each path with the steps that name it.
    Kavrin::WindowLog log;
    log.arguments = { "window", "kps", "klp2d" };
    for (std::size_t i = 0; i < plan.steps.size(); ++i)
        for (const auto& p : plan.steps[i].paths)
            log.present.push_back ({ p, { i } });
    log.kept = { "/Library/Application Support/Kavrin Audio" };
    const auto windowText = Kavrin::removalShellText (plan, Kavrin::RootShell::runnerScript, 0, &log);
    auto wrap = Kavrin::buildRemovalCommand (runner, windowText);
    std::string quoted;
    for (auto c : windowText)
        quoted += c == '\'' ? std::string ("'\\''") : std::string (1, c);
    const auto escaped = Kavrin::escapeForRunnerScript (quoted);
    ASSERT_NE (wrap.find (escaped), std::string::npos);
    wrap.replace (wrap.find (escaped), escaped.size(), "TEXT");

    std::string sample = "# Root's shell text for one fixed plan, as the console program runs it (/bin/sh FILE, as root).\n"
                         "# Made by the test RootShellSample.TheSampleIsTheTextTodaysCodeWrites; KAVRIN_REWRITE_GOLDEN=1\n"
                         "# rewrites it. Root's own text has no comment lines.\n"
                         "#\n"
                         "# The window's text differs in its first lines: no PATH (the runner sets it) and limit=0\n"
                         "# (it removes only its own user's home); and in its last: it appends the run's line to the\n"
                         "# log itself (shown at the end). It hands it to the privileged runner so:\n";
    std::istringstream lines (wrap);
    for (std::string line; std::getline (lines, line);)
        sample += "#   " + line + "\n";
    sample += "# where TEXT is the text with each ' written '\\'' (the sh -c argument, so that the text starts\n"
              "# from an empty environment), then a backslash before each backslash and double quote and each\n"
              "# line feed written \\n (the AppleScript string), then a backslash before each backslash, dollar\n"
              "# sign and backtick (the here-document). Every byte of it is printable ASCII: a name with\n"
              "# other bytes is made by printf from octal escapes into a variable (a1, a2 ...) before its step.\n\n"
              + Kavrin::commentedShellText (plan, Kavrin::RootShell::consoleProgram) + "\n\n"
              + "# The window's text, for a run of the products kps and klp2d with a kept folder, ends so:\n";
    const auto logAt = windowText.find ("\nlr='' lf='' ll=''\n");
    ASSERT_NE (logAt, std::string::npos);
    std::istringstream logLines (windowText.substr (logAt + 1));
    for (std::string line; std::getline (logLines, line);)
        sample += "#   " + line + "\n";

    const std::string file = std::string (KAVRIN_SOURCE_DIR) + "/docs/root-shell.sample.sh";
    if (const char* rewrite = std::getenv ("KAVRIN_REWRITE_GOLDEN"); rewrite != nullptr && std::string (rewrite) == "1")
        std::ofstream (file, std::ios::trunc) << sample;

    std::ifstream in (file);
    std::stringstream onDisk;
    onDisk << in.rdbuf();
    EXPECT_EQ (onDisk.str(), sample) << file << " is out of date: run the unit tests with KAVRIN_REWRITE_GOLDEN=1";
}
// A step by identity names its entry as one word, whatever the name holds: a space and a "$" reach
// root's shell literally, so exactly that entry goes and the names beside it stay. Root's own
// functions run; find answers for the checks of who owns the folders (the test's, not root's).
TEST (RootGuard, AStepByIdentityRemovesExactlyTheNamedEntry)
{
    const auto& rules = Kavrin::buildRules();
    const auto base = fs::canonical (fs::temp_directory_path()) / ("kavrin-identity-" + std::to_string (::getpid()));
    const auto folder = (base / "VST").string();
    fs::remove_all (base);
    fs::create_directories (folder + "/C d$x.vst/Contents");
    for (const char* decoy : { "C d.vst", "C", "d", "C d$x.vst2" })
        fs::create_directories (folder + "/" + decoy);
    const auto standIn = (base / "find").string();
    // Nothing replaceable; the step's own folder passes as root's alone.
    std::ofstream (standIn) << "#!/bin/sh\ncase \"$*\" in *-perm\\ 0700*|*\"-perm 0700\"*) echo . ;; esac\nexit 0\n";
    fs::permissions (standIn, fs::perms (0755));

    const auto entry = folder + "/C d$x.vst";
    auto identity = Kavrin::runShellCommand (std::string (rules.deviceAndInode) + " " + Kavrin::quoteForShell (entry));
    while (! identity.empty() && identity.back() == '\n')
        identity.pop_back();

    Kavrin::RemovalPlan plan;
    plan.rules = &rules;
    plan.steps = { { Kavrin::RemovalStep::Kind::removeInFolder, folder, { entry }, 0 } };
    plan.steps[0].byIdentity = true;
    plan.steps[0].identity = identity;
    auto text = Kavrin::removalShellText (plan, Kavrin::RootShell::runnerScript);
    for (auto at = text.find ("/usr/bin/find"); at != std::string::npos; at = text.find ("/usr/bin/find", at))
        text.replace (at, 13, standIn);
    std::ofstream (base / "root-text.sh") << text << "\n";
    const auto output = Kavrin::runShellCommand ("/bin/sh " + Kavrin::quoteForShell ((base / "root-text.sh").string()) + " 2>&1");

    EXPECT_EQ (Kavrin::readStepResults (output, 1)[0].status, Kavrin::StepResult::Status::ok) << output;
    EXPECT_FALSE (fs::exists (entry)) << output;
    for (const char* decoy : { "C d.vst", "C", "d", "C d$x.vst2" })
        EXPECT_TRUE (fs::exists (folder + "/" + decoy)) << decoy;
    fs::remove_all (base);
}

// shellcheck reads root's whole text, every kind of step in it, as /bin/sh would run it, under this
// machine's rules and the Mac's, for the window and the console program: a finding fails unless it
// is disabled at its own line, with its reason. Skipped where shellcheck is not installed (Debian's
// set-up installs it).
TEST (RootShellCheck, RootsWholeTextPassesShellcheck)
{
    if (std::system ("command -v shellcheck >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "shellcheck is not installed";
    using Step = Kavrin::RemovalStep;
    for (const auto* rules : { &Kavrin::linuxRules(), &Kavrin::macRules() })
    {
        Kavrin::RemovalPlan plan;
        plan.rules = rules;
        plan.steps = {
            { Step::Kind::stopService, "/Library/LaunchDaemons/com.kavrin-audio.K360Host.plist", {}, 0, "com.kavrin-audio.K360Host" },
            { Step::Kind::stopService, "/Library/LaunchAgents/com.kavrin-audio.Kavrin-Settings.plist", {}, 0, "com.kavrin-audio.Kavrin-Settings", true, { 501 } },
            { Step::Kind::stopProcess, "Kavrin-Settings", {}, 0 },
            { Step::Kind::removeInFolder, "/Library/Audio/Plug-Ins/VST", { "/Library/Audio/Plug-Ins/VST/A.vst", "/Library/Audio/Plug-Ins/VST/B$ \xc3\xa9.vst" }, 0, {}, false, {}, "/" },
            { Step::Kind::removeInFolder, "/Library/Audio/Plug-Ins/Components", { "/Library/Audio/Plug-Ins/Components/C d$.component" }, 0 },
            { Step::Kind::removeAsAccount, {}, { "/Users/jos\xc3\xa9/Library/Preferences/com.kavrin-audio.plist" }, 501 },
            { Step::Kind::forgetReceipt, "com.kavrin-audio.pkg.Panner", {}, 0 },
            { Step::Kind::endProcess, "AudioComponentRegistrar", {}, 0 },
        };
        plan.steps[4].byIdentity = true;
        plan.steps[4].identity = "16777220 4242";
        // Behind an administrator's link.
        plan.steps[3].real = "/Volumes/Studio/VST";
        plan.steps[3].links = { { "/Library/Audio/Plug-Ins/VST", "/Volumes/Studio/VST", 501, "/" } };
        Kavrin::WindowLog log;
        log.arguments = { "window", "kps" };
        log.present = { { "/Library/Audio/Plug-Ins/VST/A.vst", { 3 } }, { "/Library/Audio/Plug-Ins/Components/C d$.component", { 4 } } };
        log.refused = { "/Library/Audio/Plug-Ins/VST/B$ \xc3\xa9.vst" };
        log.kept = { "/Library/Application Support/Kavrin Audio" };
        for (const auto shell : { Kavrin::RootShell::runnerScript, Kavrin::RootShell::consoleProgram })
        {
            const auto what = std::string (rules->name) + (shell == Kavrin::RootShell::consoleProgram ? "-console" : "-window");
            // The pid too: core and core_tmpdir_link run at once over the same temporary folder.
            const auto file = fs::temp_directory_path() / ("kavrin-shellcheck-" + what + "-" + std::to_string (::getpid()) + ".sh");
            std::ofstream (file) << Kavrin::commentedShellText (plan, shell, 600, shell == Kavrin::RootShell::runnerScript ? &log : nullptr);
            const auto findings = Kavrin::runShellCommand ("shellcheck -s sh -f gcc " + Kavrin::quoteForShell (file.string()) + " 2>&1; echo \"exit $?\"");
            EXPECT_EQ (findings, "exit 0\n") << what << " (the text is kept in " << file.string() << ")";
            if (findings == "exit 0\n")
                fs::remove (file);
        }
    }
}
} // namespace
