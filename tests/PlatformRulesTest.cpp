// Each of the Mac's rules pinned by what it decides: change one value of macRules() and a row here
// fails. The same rows say what this machine's rules decide, which the private view's tests use.
#include "PlatformRules.h"
#include "ProcessTable.h"
#include "RemovalPlan.h"
#include "RootShell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Kind = Kavrin::RemovalStep::Kind;

passwd account (const char* name, uid_t uid, const char* home)
{
    passwd entry {};
    entry.pw_name = const_cast<char*> (name);
    entry.pw_uid = uid;
    entry.pw_dir = const_cast<char*> (home);
    return entry;
}

TEST (MacRules, ThePeopleAreTheAccountsFrom501WithAHomeAndNeverNobody)
{
    // Any folder on disk stands for a home here: only its existence is asked.
    const auto home = fs::canonical (fs::temp_directory_path()).string();
    const std::vector<passwd> database { account ("root", 0, "/var/root"),
                                         account ("_www", 70, "/Library/WebServer"),
                                         account ("daemon500", 500, home.c_str()),
                                         account ("ann", 501, home.c_str()),
                                         account ("bob", 502, home.c_str()),
                                         account ("ted", 1000, home.c_str()),
                                         account ("gone", 503, "/nowhere/at/all"),
                                         account ("nobody", (uid_t) -2, home.c_str()),
                                         account ("nobody", 65534, home.c_str()) };

    EXPECT_EQ (Kavrin::personUidsAmong (database, Kavrin::macRules()), (std::vector<uid_t> { 501, 502, 1000 }));
    EXPECT_EQ (Kavrin::personUidsAmong (database, Kavrin::linuxRules()), (std::vector<uid_t> { 1000 }));
}

TEST (MacRules, TheAdministratorsGroupIs80)
{
    struct Case
    {
        const char* what;
        mode_t mode;
        gid_t group;
        bool onTheMac, here;
    };
    // clang-format off
    const Case cases[] = {
        { "/Applications as a Mac has it: root:admin 0775", 040775, 80, true,  false },
        { "root's group may write",                          040775, 0,  false, true  },
        { "closed to every group",                           040755, 0,  true,  true  },
        { "open to all",                                     040777, 80, false, false },
        { "another group may write",                         040775, 20, false, false },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        EXPECT_EQ (Kavrin::onlyAdministratorsMayChange (c.mode, c.group, Kavrin::macRules()), c.onTheMac) << c.what;
        EXPECT_EQ (Kavrin::onlyAdministratorsMayChange (c.mode, c.group, Kavrin::linuxRules()), c.here) << c.what;
    }
}

TEST (MacRules, ServicesStopInLaunchdsSystemDomainAndInEachPersonsGuiDomain)
{
    Kavrin::RemovalPlan plan;
    plan.rules = &Kavrin::macRules();
    plan.steps = { { Kind::stopService, "/Library/LaunchDaemons/d.plist", {}, 0, "com.kavrin-audio.D" },
                   { Kind::stopService, "/Library/LaunchAgents/a.plist", {}, 0, "com.kavrin-audio.A", true, { 501, 502 } } };
    const auto text = Kavrin::removalShellText (plan, Kavrin::RootShell::consoleProgram);

    // clang-format off
    for (const char* expected : {
             "unload \"system/$2\"",                      // the daemon: system/LABEL
             "/bin/launchctl print \"gui/$i\"",           // an account's session: gui/UID
             "unload \"gui/$i/$l\"",                      // the agent in it: gui/UID/LABEL
             "stop_daemon 0 \"com.kavrin-audio.D\"\n",
             "stop_agent 1 \"com.kavrin-audio.A\" 501 502\n" })
        EXPECT_NE (text.find (expected), std::string::npos) << expected;
    // clang-format on
}

TEST (MacRules, TheSystemsOwnLinksLeadToPrivate)
{
    std::string path;
    // clang-format off
    const std::pair<const char*, const char*> cases[] = {
        { "/tmp/boost_interprocess", "/private/tmp/boost_interprocess" },
        { "/var/db/receipts",        "/private/var/db/receipts" },
        { "/etc/kavrin",             "/private/etc/kavrin" },
    };
    // clang-format on
    for (const auto& [entry, planned] : cases)
    {
        ASSERT_TRUE (Kavrin::plannedPathFor (entry, {}, path, Kavrin::macRules()));
        EXPECT_EQ (path, planned) << entry;
        ASSERT_TRUE (Kavrin::plannedPathFor (entry, {}, path, Kavrin::linuxRules()));
        EXPECT_EQ (path, entry) << "no such link here";
    }
}

// The process table of the system the tests run on, the Mac's included, asked for this very test.
TEST (ProcessTable, FindsAProcessByItsShortName)
{
    pid_t found = 0;
    EXPECT_EQ (Kavrin::findProcessNamed ("core_tests", "/proc", &found), Kavrin::ProcessPresence::running);
    EXPECT_GT (found, 0);
    EXPECT_EQ (Kavrin::findProcessNamed ("core_tests-no-such", "/proc"), Kavrin::ProcessPresence::absent);
}
} // namespace
