#pragma once

#include "Catalogue.h"
#include "InstallStatus.h"
#include "MainComponent.h"
#include "RunnerLocation.h"
#include "Simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sys/mount.h>
#include <string>
#include <vector>
#include <unistd.h>

/** Helpers for tests that run inside the private filesystem view (kavrin-sandbox). */
namespace PrivateDisk
{
namespace fs = std::filesystem;

inline std::string absolute (const std::string& entry)
{
    std::string out;
    if (! Kavrin::expandEntry (entry, Kavrin::homeDirectory(), out))
        throw std::runtime_error ("no path for " + entry);
    return out;
}

/** The view's second account and its home (only in a view started by root). */
inline constexpr uid_t otherUid = 4243;
inline constexpr const char* otherHome = "/home/kavrin-other";

/** The ordinary account of the view (kavrin-sandbox sets it). */
inline uid_t accountUid()
{
    const char* uid = std::getenv ("KAVRIN_ACCOUNT_UID");
    return uid != nullptr ? (uid_t) std::strtoul (uid, nullptr, 10) : ::getuid();
}

/** Gives everything below `path` (and, unless `belowOnly`, `path` itself) to `uid` and `gid`,
    links themselves included. Returns false when one of them could not be given. Needs root. */
inline bool giveTo (const std::string& path, uid_t uid, gid_t gid, bool belowOnly = false)
{
    bool all = belowOnly || ::lchown (path.c_str(), uid, gid) == 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator (path, ec); ! ec && it != fs::recursive_directory_iterator(); it.increment (ec))
        all = ::lchown (it->path().c_str(), uid, gid) == 0 && all;
    return all && ! ec;
}

/** Makes a test binary that the view started as root run as the ordinary account, as the window
    does: real and effective ids become the account's, so everything it starts (the shell, the
    runner) is the account's alone. Only the saved id stays root, for AsRoot below. */
inline void becomeTheAccount()
{
    const auto uid = accountUid();
    if (::geteuid() != 0 || uid == 0)
        return;

    const gid_t gid = (gid_t) uid;
    if (::setgroups (1, &gid) != 0 || ::setresgid (gid, gid, 0) != 0 || ::setresuid (uid, uid, 0) != 0)
        throw std::runtime_error ("cannot become the view's account");
}

/** Back to root for good, once the tests are over: LeakSanitizer's check at exit may not inspect a
    process whose saved id differs from its real one. */
inline void leaveTheAccount()
{
    if (::geteuid() != 0)
    {
        [[maybe_unused]] auto u = ::setresuid (0, 0, 0);
        [[maybe_unused]] auto g = ::setresgid (0, 0, 0);
    }
}

/** Root again for the scope, for what an installer or another account would do to the disk; what
    it leaves in the home is given to the account. */
struct AsRoot
{
    AsRoot()
    {
        if (::geteuid() != 0)
        {
            raised = ::setresuid (0, 0, 0) == 0 && ::setresgid (0, 0, 0) == 0;
            if (! raised)
                throw std::runtime_error ("this test needs the view's saved root id");
        }
    }

    ~AsRoot()
    {
        if (! raised)
            return;

        const auto uid = accountUid();
        // The home's own owner is the test's to set.
        giveTo ("/home/kavrin", uid, (gid_t) uid, true);

        const gid_t gid = (gid_t) uid;
        [[maybe_unused]] auto g = ::setresgid (gid, gid, 0);
        [[maybe_unused]] auto u = ::setresuid (uid, uid, 0);
    }

    AsRoot (const AsRoot&) = delete;
    AsRoot& operator= (const AsRoot&) = delete;

    bool raised = false;
};

/** $HOME as the test sets it, put back at the end of the scope. */
struct ScopedHome
{
    ScopedHome() : saved (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "") {}
    ~ScopedHome() { ::setenv ("HOME", saved.c_str(), 1); }

    void set (const std::string& home) const { ::setenv ("HOME", home.c_str(), 1); }

    ScopedHome (const ScopedHome&) = delete;
    ScopedHome& operator= (const ScopedHome&) = delete;

    std::string saved;
};

/** A path that not even root can remove while the scope lasts: bound read-only onto itself. */
struct ReadOnlyMount
{
    explicit ReadOnlyMount (std::string where) : path (std::move (where))
    {
        AsRoot admin;
        mounted = ::mount (path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0
                  && ::mount (nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }

    ~ReadOnlyMount()
    {
        AsRoot admin;
        ::umount2 (path.c_str(), MNT_DETACH);
    }

    ReadOnlyMount (const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator= (const ReadOnlyMount&) = delete;

    std::string path;
    bool mounted = false;
};

/** A path that root may not change while the scope lasts (the immutable flag, where the file system
    has it): rm says "Operation not permitted", as macOS does for an application it protects. */
struct Immutable
{
    explicit Immutable (std::string where) : path (std::move (where))
    {
        AsRoot admin;
        set = std::system (("chattr +i '" + path + "' 2>/dev/null").c_str()) == 0;
    }

    ~Immutable()
    {
        AsRoot admin;
        if (set)
            [[maybe_unused]]
            auto r = std::system (("chattr -i '" + path + "' 2>/dev/null").c_str());
    }

    Immutable (const Immutable&) = delete;
    Immutable& operator= (const Immutable&) = delete;

    std::string path;
    bool set = false;
};

/** Fixtures are laid out as an installer would: as root, with the home's files the account's. */
inline void makeFile (const std::string& entry)
{
    const fs::path path (absolute (entry));
    AsRoot admin;
    fs::create_directories (path.parent_path());
    std::ofstream (path) << "x\n";
}

inline void makeFolder (const std::string& entry)
{
    const auto path = absolute (entry);
    AsRoot admin;
    fs::create_directories (path);
}

inline void removePath (const std::string& entry)
{
    const auto path = absolute (entry);
    AsRoot admin;
    fs::remove_all (path);
}

/** Lays out simulated installations of these lists, as an installer would, receipts included. */
inline void install (std::initializer_list<const PathList*> lists)
{
    AsRoot admin;
    for (const auto* l : lists)
        Kavrin::Simulation::layOut (*l, false);
}

/** Only the receipts of these lists, as a removal cut short leaves them once the files went. */
inline void installReceipts (std::initializer_list<const PathList*> lists)
{
    AsRoot admin;
    for (const auto* l : lists)
        Kavrin::Simulation::layReceipts (*l);
}

/** Whether the view's pkgutil still has this receipt. */
inline bool hasReceipt (const std::string& identifier)
{
    // A receipt the view has forgotten is an empty file.
    const auto path = fs::path (Kavrin::Simulation::receiptFolder) / identifier;
    return fs::exists (path) && fs::file_size (path) > 0;
}

/** Every catalogue list laid out but `except`, with a decoy beside each entry and the lists'
    receipts; returns the decoys. */
inline std::vector<std::string> installEverything (const std::vector<const PathList*>& except = {})
{
    AsRoot admin;
    std::vector<std::string> decoys;
    for (const auto& named : Kavrin::namedLists())
        if (std::find (except.begin(), except.end(), named.list) == except.end())
            for (auto& d : Kavrin::Simulation::layOut (*named.list, true))
                decoys.push_back (d);
    return decoys;
}

/** Writes one of the view's own files (/sandbox/…), which only root may change. */
inline void writeAsRoot (const char* file, const std::string& text)
{
    AsRoot admin;
    std::ofstream (file, std::ios::trunc) << text;
}

/** What the view's authentication prompt does: "accept" or "cancel". */
inline void setPrompt (const char* answer)
{
    writeAsRoot ("/sandbox/auth", std::string (answer) + "\n");
}

inline bool exists (const std::string& entry)
{
    std::error_code ec;
    return fs::exists (fs::symlink_status (absolute (entry), ec));
}

/** The bundle the test runs from, when it runs from one (see run-bundled.sh). */
inline std::string runningBundle()
{
    return Kavrin::bundlePathFor (juce::File::getSpecialLocation (juce::File::currentApplicationFile)
                                      .getFullPathName()
                                      .toStdString());
}

/** True for what must survive a clear-out: the running bundle, the display's sockets, the
    folder of logs (emptied instead), the authentication prompt's spool and the project itself, which is mounted read-only at its own
    path (inside the private /tmp when the project lies below /tmp). */
inline bool isKept (const fs::path& path)
{
    const char* project = std::getenv ("KAVRIN_PROJECT_ROOT");
    const auto holds = [&path] (const std::string& inner) {
        return inner == path.string() || inner.rfind (path.string() + "/", 0) == 0;
    };
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    return path == "/tmp/.X11-unix" || path == "/tmp/.kavrin-auth" || path == "/Library/Logs" || holds (executable)
           || holds (Kavrin::runnerPathFor (runningBundle())) || (project != nullptr && holds (project));
}

/** Empties the private /Library, /Applications, /tmp and home, keeping only what isKept. */
/** What a stand-in tool answers while the test lasts: "ok", "missing" or "fail" (see
    kavrin-sandbox); clear() puts every tool back to "ok". */
inline void setToolMode (const char* tool, const char* mode)
{
    AsRoot admin;
    std::ofstream (std::string ("/sandbox/mode/") + tool, std::ios::trunc) << mode << "\n";
}

inline void clear()
{
    const auto home = absolute ("~");
    AsRoot admin;
    std::error_code ec;
    for (const auto& mode : fs::directory_iterator ("/sandbox/mode", ec))
        fs::remove (mode.path());
    // /Library/Logs may be a file system of its own (kavrin-sandbox --logs-size): emptied, not removed.
    for (const auto& entry : fs::directory_iterator ("/Library/Logs", ec))
        fs::remove_all (entry.path(), ec);
    // Nothing loaded and no session open: a test says what launchd has.
    for (const char* domain : { "/sandbox/launchd/system", "/sandbox/launchd/gui" })
        for (const auto& entry : fs::directory_iterator (domain, ec))
            fs::remove_all (entry.path(), ec);
    // No receipt: a test lays those of what it installs.
    for (const auto& receipt : fs::directory_iterator (Kavrin::Simulation::receiptFolder, ec))
        fs::remove (receipt.path(), ec);
    for (const auto& folder : { std::string ("/Library"), std::string ("/Applications"), std::string ("/tmp"), home,
                                std::string (otherHome) })
        if (fs::is_directory (fs::symlink_status (folder)))
            for (const auto& child : fs::directory_iterator (folder))
                if (! isKept (child.path()))
                    fs::remove_all (child.path());
}

/** A test that starts on an empty private disk with the catalogue as at program start. */
struct Test : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (Kavrin::Simulation::insideSandbox()) << "run this test inside kavrin-sandbox";
        clear();
        Kavrin::restoreStartupCatalogue();
    }

    void TearDown() override
    {
        clear();
        Kavrin::restoreStartupCatalogue();
    }
};

/** The calls of one tool that the view's stand-ins logged, in order: "pkgutil --forget …". */
inline std::vector<std::string> calls (const std::string& tool)
{
    std::ifstream log ("/sandbox/log/calls.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline (log, line);)
        if (line.rfind (tool + " ", 0) == 0)
            lines.push_back (line);
    return lines;
}

/** launchd has this service loaded, as kavrin-sandbox --loaded lays it: "system/LABEL", or
    "gui/UID/LABEL", which also opens that account's session (a folder of the account's own). */
inline void loadService (const std::string& service)
{
    const auto file = fs::path ("/sandbox/launchd") / service;
    AsRoot admin;
    fs::create_directories (file.parent_path());
    std::ofstream (file) << "running\n";
    if (service.rfind ("gui/", 0) == 0)
    {
        const auto uid = (uid_t) std::strtoul (service.c_str() + 4, nullptr, 10);
        [[maybe_unused]] auto given = ::lchown (file.parent_path().c_str(), uid, (gid_t) uid);
    }
}

inline bool isLoaded (const std::string& service)
{
    return fs::exists (fs::path ("/sandbox/launchd") / service);
}

/** A user's click: a toggle flips first, then the component hears of it, as with a mouse click. */
inline void click (MainContentComponent& component, juce::Button& button)
{
    ASSERT_TRUE (button.isEnabled()) << button.getButtonText() << " cannot be clicked while disabled";
    if (button.getClickingTogglesState())
        button.setToggleState (! button.getToggleState(), juce::dontSendNotification);
    component.buttonClicked (&button);
}

inline juce::ToggleButton& toggleOf (MainContentComponent& component, const char* name)
{
    for (const auto& p : component.getProducts())
        if (p.name == name)
            return *p.toggle;
    throw std::runtime_error (std::string ("no product ") + name);
}
} // namespace PrivateDisk
