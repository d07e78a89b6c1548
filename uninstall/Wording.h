#pragma once

#include "RemovalCheck.h"
#include "RemovalPlan.h"

#include <initializer_list>

#include <string>
#include <vector>

namespace Kavrin
{
/** Every word the window and the console program say about a removal, in one place. */

inline constexpr const char* proToolsRunningMessage =
    "Pro Tools is running.\n\nPlease quit Pro Tools before uninstalling any Kavrin-360 products.";

inline constexpr const char* appManagementHint =
    "macOS did not allow the change: allow Kavrin-360 Uninstall under System Settings > Privacy & Security > "
    "App Management (or Full Disk Access), then try again.";

/** What the system's password dialog says beside its title, which names the tool that asks
    (osascript), not this program. Plain ASCII, as all of the runner's input is. */
inline constexpr const char* authenticationPrompt =
    "Kavrin-360 Uninstall wants to remove Kavrin-360 software: stop its background services, delete the files of the "
    "products you chose and make the installer forget them.";

/** The reasons given for a refused path: a link above it, or its folder found elsewhere. */
inline constexpr const char* refusedReason = "a folder above it is a link";
inline constexpr const char* notWhereWrittenReason = "its folder is not where it is written";
inline constexpr const char* replaceableReason = "its folder can be replaced by other accounts";
inline constexpr const char* replacedReason = "another entry had taken its place";
inline constexpr const char* movedAwayReason = "another account moved it away before root reached it";
inline constexpr const char* cutShortReason =
    "the run was cut short before root said it was removed: it may be in a .kavrin-step. folder beside its name, "
    "which the next remove puts back";

/** For an entry refused for a link above it: "LINK leads to TARGET (its real place: PATH); root
    does not follow it: WHY". */
std::string linkAboveText (const LinkAbove& above);
/** Why root did not follow such a link. */
std::string linkDoubtText (LinkDoubt doubt);

/** Why an entry was kept unproven, with what to do about it. */
std::string unprovenReason (Unproven why);

/** Why root would not act on a path, in words. */
std::string reasonText (const Refusal& refusal);

/** What a later plan says of an entry an earlier run left in a step folder. */
std::string strandedText (const StrandedEntry& entry);
/** What remove says of one it put back, and of one whose name was taken. */
std::string putBackText (const StrandedEntry& entry);
std::string stillStrandedText (const StrandedEntry& entry);

/** What the administrator can do next about a path refused so: each refusal and failure is said
    with one of these. */
std::string remedyFor (const Refusal& refusal);
inline constexpr const char* stillOnDiskRemedy =
    "Run the uninstall again; if it stays, what the system said tells why (a locked file, a read-only volume).";
inline constexpr const char* uncheckedRemedy = "Give root access to the folder above it (on a Mac: Full Disk Access for the "
                                               "program that runs the uninstall), then run the uninstall again.";
inline constexpr const char* failedStepRemedy =
    "What the system said names the cause; once it is dealt with, run the uninstall again: it takes only what is left.";
inline constexpr const char* timedOutRemedy = "The home may be slow (a network home) or its account stopped the step: run "
                                              "again with a larger --step-time-limit, or while the account is not logged in.";
inline constexpr const char* runAgainRemedy = "Run the same command again: it takes only what is left.";

/** A path or message made safe for one line of text: what a terminal or a log reader would act on
    escaped, so that no name can add lines of its own, reorder or hide text: \n, \t and \\, other
    C0 controls, DEL and bytes that are not UTF-8 as \xHH, the other characters of actsOnReader as
    \uHHHH. Every other character, é or 日本 as well, stays as it is. */
std::string escapeControlCharacters (const std::string& text);

/** The characters a terminal or a log reader acts on: C0 and C1 controls, DEL, and the format and
    separator characters that reorder, break or hide text (bidirectional controls, U+2028, U+2029,
    zero-width characters, U+FEFF). */
bool actsOnReader (char32_t codePoint);

/** The UTF-8 character at `at` in its shortest form: its length, with `codePoint` set, or 0 when
    the byte there does not begin one. */
std::size_t decodeUtf8 (const std::string& text, std::size_t at, char32_t& codePoint);

/** "\uHHHH", as both the messages and JSON write a character of the BMP. */
std::string escapedCodePoint (char32_t codePoint);

/** The words for one kind of step: the JSON's `kind`, the console's verb ("stop service …") and
    the window's phrase ("Stopping the service …"). */
struct StepWording
{
    const char* kind;
    const char* verb;
    const char* doing;
};
const StepWording& wordingOf (RemovalStep::Kind kind);

/** "Stopping the service /Library/…", "Removing with the rights of user #501": the window's words. */
std::string stepDoing (const RemovalStep& step);

/** "stop service /Library/…", "remove as ann": the console's words; `accountName` names the step's
    account. Escaped for one line. */
std::string stepWords (const RemovalStep& step, const std::string& accountName);

/** "Uninstall of A, B is complete." for the given names, or "Uninstall is complete." for none. */
std::string completionText (const std::vector<std::string>& names);

/** What the plan left alone on purpose, in words: "kept FOLDER: it still holds ENTRY (PRODUCT)". */
std::string keptText (const KeptFolder& kept);

/** Why the running bundle was not removed, in words; "" when it was not left out. */
std::string bundleLeftOutText (const RemovalPlan& plan);

/** What the window says when its runner is not there: gone with its bundle, or missing from it. */
inline constexpr const char* uninstallerGoneMessage =
    "The uninstaller has removed itself (an Option-click removes its own files), so nothing more can be removed "
    "from this window. Open another copy of Kavrin-360 Uninstall to remove what is left.";
std::string runnerMissingMessage (const std::string& runnerPath);

// The window's verdict, paragraph by paragraph.

inline constexpr const char* cancelledMessage = "The uninstall was cancelled: nothing was removed.\n\n"
                                                "Your choice is kept: click UNINSTALL to try again.";
inline constexpr const char* retryText = "Click UNINSTALL to try again.";
inline constexpr const char* retryTickedText = "The products they belong to stay ticked: click UNINSTALL to try again.";
std::string notCarriedOutText (const std::string& message);
std::string notCompleteText (const std::string& leftovers);
/** What is left, paragraph by paragraph: still on disk, not checkable, refused by reason. */
std::string leftoversText (const RemovalCheck& check);
/** "What the system said:" and each failed step's first error line. */
std::string systemSaidText (const std::vector<std::string>& failedSteps);
/** What the plan left out that the user should act on: home entries for want of a home, the bundle. */
std::string planNotesText (const RemovalPlan& plan);
/** The folders the plan kept for another product's entries: the rule working, a note. */
std::string keptFoldersText (const RemovalPlan& plan);
/** The non-empty parts, a blank line between each two. */
std::string joinParagraphs (std::initializer_list<std::string> parts);

// The console program's own words.

inline constexpr const char* noHomeNote = "no home folder took part (no --user or --all-users was given): entries in home "
                                          "folders are left alone, and the products may still count as installed for their users";
inline constexpr const char* noPersonsHomeNote = "no account of a person has a home folder: no home folder took part";
inline constexpr const char* noneInstalledNote = "none of the named products is installed: nothing of them is to be done";
inline constexpr const char* onlyReceiptsNote =
    "none of the named products is installed: only their receipts are forgotten, where the system still has them";
inline constexpr const char* proToolsWouldRefuseNote = "Pro Tools is running: remove would refuse until it quits";
inline constexpr const char* processListWouldRefuseNote = "the process list cannot be read: remove would refuse";
inline constexpr const char* needsRootMessage = "remove must run as root (for example with sudo); nothing was removed";
inline constexpr const char* processListRefusalText =
    "the process list cannot be read, so a running Pro Tools cannot be ruled out; nothing was removed. Run it as root "
    "(a process list limited to the caller's own processes cannot rule it out), then try again";

/** After a run that ended the Audio Unit registry. */
inline constexpr const char* registrarEndedNote =
    "every running AudioComponentRegistrar was ended, so that hosts forget the removed Audio Units: macOS starts it "
    "again when a host next asks; no host's own plug-in lists or caches were touched";
/** After a run that stopped a service: macOS's Login Items list is one store for every account. */
inline constexpr const char* loginItemsNote =
    "macOS may keep listing the removed services under Login Items in System Settings > General although they are "
    "gone; sudo sfltool dumpbtm shows what it still records. The uninstaller leaves that list alone: the only way to "
    "clear it, sfltool resetbtm, resets every login item of every account on this Mac";

/** "the home folder of ann (/Users/ann)", "… (none)" for an account without one. */
std::string homeFolderOf (const std::string& account, const std::string& home);
/** Why such a home takes no part. */
std::string unusableHomeText (const std::string& homeFolder);
/** "kept the shared list LIST: PRODUCT is installed (ENTRY[, in the home of ACCOUNT])". */
std::string keptListText (const std::string& list, const std::string& product, const std::string& entry, const std::string& account);
std::string homeEntriesLeftOutText (std::size_t count);
std::string noLogLineText (const std::string& log, const std::string& why);
std::string proToolsRefusalText (long process);
/** What the report says when a signal (INT, TERM, HUP, QUIT) stopped the run. */
std::string stoppedBySignalText (int signal);
/** What it says when the signal came once root's shell had run to its end. */
std::string tooLateToStopText (int signal);
std::string notToItsEndText (const std::string& message);
std::string forgotReceiptsText (const std::vector<std::string>& products);

/** A size as Finder writes it, in decimal units: "Zero bytes", "1 byte", "999 bytes", "4 KB",
    "1.2 MB", "1.23 GB" (KB without a fraction, MB with one digit, GB and TB with two, trailing
    zeros dropped). */
std::string sizeText (unsigned long long bytes);
/** "could not read FOLDER (WHY): the size of PATH counts only what could be read". */
std::string unreadFolderText (const std::string& path, const std::string& folder, const std::string& why);

/** "still running after N s: waiting for rm in FOLDER", what a step that has said nothing for a
    while waits for; `accountName` names a home step's account, `limit` its time limit (0: none). */
std::string waitingText (const RemovalStep& step, const std::string& accountName, unsigned seconds, unsigned limit);
/** Where root's own line for a step and the check afterwards disagree about one of its paths:
    "STEP said ok, but the check found PATH still on disk". */
std::string disagreementText (const std::string& stepWords, const std::string& said, const std::string& path, const std::string& found);
/** "N refused (REASON): REMEDY", "N still on disk: REMEDY": what to do about the paths left so. */
std::string leftWithRemedyText (std::size_t count, const std::string& what, const std::string& remedy);

/** The warning shown when the uninstall could not be started at all. */
std::string couldNotStartMessage (const std::string& reason);
} // namespace Kavrin
