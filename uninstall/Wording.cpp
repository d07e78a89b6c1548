#include "Wording.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>

namespace Kavrin
{
namespace
{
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
} // namespace

bool actsOnReader (char32_t c)
{
    // C0 and DEL, C1 (U+0085 among them), and the format and separator characters that reorder,
    // break or hide text: the bidirectional controls, the line and paragraph separators, the
    // zero-width characters and the byte order mark.
    // clang-format off
    static const std::pair<char32_t, char32_t> ranges[] = {
        { 0x00, 0x1f },     { 0x7f, 0x9f },
        { 0x061c, 0x061c },                     // Arabic letter mark
        { 0x200b, 0x200f },                     // zero-width space, non-joiner, joiner; LRM, RLM
        { 0x2028, 0x202e },                     // line and paragraph separators; LRE RLE PDF LRO RLO
        { 0x2060, 0x2060 },                     // word joiner
        { 0x2066, 0x2069 },                     // LRI RLI FSI PDI
        { 0xfeff, 0xfeff },                     // zero-width no-break space, the byte order mark
    };
    // clang-format on
    return std::any_of (std::begin (ranges), std::end (ranges), [c] (const auto& r) { return c >= r.first && c <= r.second; });
}

std::size_t decodeUtf8 (const std::string& text, std::size_t at, char32_t& codePoint)
{
    const auto byte = [&text] (std::size_t i) { return (unsigned char) text[i]; };
    const auto lead = byte (at);
    if (lead < 0x80)
    {
        codePoint = lead;
        return 1;
    }
    // The shortest form only: no overlong forms, no surrogates, nothing past U+10FFFF.
    std::size_t length = 0;
    char32_t value = 0, least = 0;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2, value = lead & 0x1f, least = 0x80;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3, value = lead & 0x0f, least = 0x800;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4, value = lead & 0x07, least = 0x10000;
    else
        return 0;
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i)
    {
        if ((byte (at + i) & 0xc0) != 0x80)
            return 0;
        value = (value << 6) | (byte (at + i) & 0x3f);
    }
    if (value < least || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return 0;
    codePoint = value;
    return length;
}

std::string escapeControlCharacters (const std::string& text)
{
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < text.size();)
    {
        char32_t c = 0;
        const auto length = decodeUtf8 (text, i, c);
        if (length == 0)
        {
            const auto byte = (unsigned char) text[i++];
            out += std::string ("\\x") + hex[byte >> 4] + hex[byte & 15];
            continue;
        }
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else if (c < 0x80 && actsOnReader (c))
            out += std::string ("\\x") + hex[c >> 4] + hex[c & 15];
        else if (actsOnReader (c))
            out += escapedCodePoint (c);
        else
            out.append (text, i, length);
        i += length;
    }
    return out;
}

std::string remedyFor (const Refusal& refusal)
{
    using Kind = Refusal::Kind;
    switch (refusal.kind)
    {
        case Kind::linkAbove:
            return "Find out who made the link. Root follows a link above what it removes only when it belongs to root or an administrator, in a "
                   "folder of root's that only administrators may change, and leads to a folder only they may change: make it so, or remove the "
                   "link (not what it leads to) and put the folder back, then run the uninstall again.";
        case Kind::notWhereWritten: return "Put the folder above it back where it belongs (it was moved or replaced), then run the uninstall again.";
        case Kind::replaceable:
            return "Make the folders above it root's and closed to other accounts (a folder open to all needs the sticky bit), then run the uninstall again.";
        case Kind::replaced: return "Another account put its own entry at that name: find out whose it is before removing anything there by hand.";
        case Kind::movedAway: return "Another account moved it away: look for it in the folders that account can write, and remove it by hand.";
        case Kind::cutShort: return runAgainRemedy;
        case Kind::unproven: return "Make its folder writable only by administrators, or remove it by hand after checking it.";
    }
    return stillOnDiskRemedy;
}

std::string waitingText (const RemovalStep& step, const std::string& accountName, unsigned seconds, unsigned limit)
{
    using Kind = RemovalStep::Kind;
    const auto target = escapeControlCharacters (step.target);
    std::string what;
    switch (step.kind)
    {
        case Kind::stopService: what = "launchd to stop " + target; break;
        case Kind::stopProcess: what = "killall to end " + target; break;
        case Kind::removeInFolder: what = "rm in " + target; break;
        case Kind::removeAsAccount:
            what = "rm with the rights of " + accountName + " in its home"
                   + (limit > 0 ? " (root stops it after " + std::to_string (limit) + " s)" : std::string());
            break;
        case Kind::forgetReceipt: what = "pkgutil to forget " + target; break;
        case Kind::endProcess: what = "killall to end every " + target; break;
    }
    return "still running after " + std::to_string (seconds) + " s: waiting for " + what;
}

std::string disagreementText (const std::string& stepWords, const std::string& said, const std::string& path, const std::string& found)
{
    return stepWords + " said " + said + ", but the check found " + escapeControlCharacters (path) + " " + found;
}

std::string leftWithRemedyText (std::size_t count, const std::string& what, const std::string& remedy)
{
    return std::to_string (count) + " " + what + ": " + remedy;
}

std::string escapedCodePoint (char32_t c)
{
    char text[16];
    std::snprintf (text, sizeof (text), "\\u%04x", (unsigned) c);
    return text;
}

const StepWording& wordingOf (RemovalStep::Kind kind)
{
    using Kind = RemovalStep::Kind;
    static const StepWording stopService { "stopService", "stop service", "Stopping the service" },
        stopProcess { "stopProcess", "stop process", "Ending the process" },
        removeInFolder { "removeInFolder", "remove in", "Removing in" },
        removeAsAccount { "removeAsAccount", "remove as", "Removing with the rights of user" },
        forgetReceipt { "forgetReceipt", "forget receipt", "Forgetting the receipt" },
        endProcess { "endProcess", "end process", "Ending every process named" };

    switch (kind)
    {
        case Kind::stopService: return stopService;
        case Kind::stopProcess: return stopProcess;
        case Kind::removeInFolder: return removeInFolder;
        case Kind::removeAsAccount: return removeAsAccount;
        case Kind::forgetReceipt: break;
        case Kind::endProcess: return endProcess;
    }
    return forgetReceipt;
}

std::string stepDoing (const RemovalStep& step)
{
    const std::string object = step.kind == RemovalStep::Kind::removeAsAccount ? "#" + std::to_string (step.account) : step.target;
    return std::string (wordingOf (step.kind).doing) + " " + object;
}

std::string stepWords (const RemovalStep& step, const std::string& accountName)
{
    const auto object = step.kind == RemovalStep::Kind::removeAsAccount ? accountName : escapeControlCharacters (step.target);
    return std::string (wordingOf (step.kind).verb) + " " + object;
}

std::string linkDoubtText (LinkDoubt doubt)
{
    switch (doubt)
    {
        case LinkDoubt::owner: return "it does not belong to root or an administrator";
        case LinkDoubt::folderOpen: return "the folder it is in can be changed by other accounts than the administrators";
        case LinkDoubt::wayOpen: return "what it leads to can be changed by other accounts than the administrators";
        case LinkDoubt::tooMany: return "more than " + std::to_string (maxFollowedLinks) + " links lead on from it";
        case LinkDoubt::nowhere: return "it leads to no folder";
        case LinkDoubt::changed: return "it leads elsewhere than when the removal was planned";
        case LinkDoubt::none: break;
    }
    return "it was not there when the removal was planned";
}

std::string linkAboveText (const LinkAbove& above)
{
    return escapeControlCharacters (above.link) + " leads to " + escapeControlCharacters (above.leadsTo)
           + (above.real.empty() ? std::string (", which is not there") : " (its real place: " + escapeControlCharacters (above.real) + ")")
           + "; root does not follow it: " + linkDoubtText (above.doubt);
}

std::string completionText (const std::vector<std::string>& names)
{
    std::string list;

    for (const auto& name : names)
        list += (list.empty() ? " of " : ", ") + name;

    return "Uninstall" + list + " is complete.";
}

std::string sizeText (unsigned long long bytes)
{
    if (bytes < 1000)
        return bytes == 0 ? "Zero bytes" : bytes == 1 ? "1 byte" : std::to_string (bytes) + " bytes";

    struct Unit
    {
        const char* name;
        double size;
        int digits;
    };
    static const Unit units[] = { { "KB", 1e3, 0 }, { "MB", 1e6, 1 }, { "GB", 1e9, 2 }, { "TB", 1e12, 2 } };
    char text[64] = {};
    for (std::size_t u = 0; u < std::size (units); ++u)
    {
        const auto& unit = units[u];
        std::snprintf (text, sizeof (text), "%.*f", unit.digits, (double) bytes / unit.size);
        // 999,999 bytes round to 1000 KB: that is 1 MB.
        if (std::strtod (text, nullptr) < 1000 || u + 1 == std::size (units))
        {
            std::string number (text);
            if (number.find ('.') != std::string::npos)
            {
                number.erase (number.find_last_not_of ('0') + 1);
                if (number.back() == '.')
                    number.pop_back();
            }
            return number + " " + unit.name;
        }
    }
    return text;
}

std::string unreadFolderText (const std::string& path, const std::string& folder, const std::string& why)
{
    return "could not read " + folder + " (" + why + "): the size of " + path + " counts only what could be read";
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
            return opening + plan.bundleLeftOut + " is not an application bundle that can safely be removed. Remove it by "
                             "hand once you are sure it is a copy of the uninstaller.";
        case BundleRefusal::translocated:
            return opening + "macOS runs it from a temporary read-only copy. Move Kavrin-360 Uninstall to the "
                             "Applications folder, open it from there and try again.";
        case BundleRefusal::parentWritable:
            return opening + "other accounts can change the folder that holds " + plan.bundleLeftOut
                   + ". Move Kavrin-360 Uninstall into /Applications, or close its folder to other accounts, and try again.";
    }

    return {};
}

std::string notCarriedOutText (const std::string& message)
{
    return "The uninstall could not be carried out: " + message;
}

std::string notCompleteText (const std::string& leftovers)
{
    return "The uninstall did not complete: " + leftovers;
}

std::string runnerMissingMessage (const std::string& runnerPath)
{
    return "The uninstaller is damaged: its part that asks for administrator rights (" + escapeControlCharacters (runnerPath)
           + ") is missing, so nothing was removed. Install Kavrin-360 Uninstall again, then try again.";
}

std::string homeFolderOf (const std::string& account, const std::string& home)
{
    return "the home folder of " + account + " (" + (home.empty() ? "none" : home) + ")";
}

std::string unusableHomeText (const std::string& homeFolder)
{
    return homeFolder + " is not a usable folder of the account's own: nothing in it takes part. Give the account an "
                        "existing home folder of its own at its canonical path, then run the same command again";
}

std::string keptListText (const std::string& list, const std::string& product, const std::string& entry, const std::string& account)
{
    return "kept the shared list " + list + ": " + product + " is installed (" + entry
           + (account.empty() ? std::string() : ", in the home of " + account) + ")";
}

std::string homeEntriesLeftOutText (std::size_t count)
{
    return std::to_string (count) + " entries in a home folder took no part (listed under leftOut)";
}

std::string noLogLineText (const std::string& log, const std::string& why)
{
    return "no line was added to " + log + ": " + why + ". /Library and /Library/Logs must be root's and closed to "
                                                           "others but the administrators, and the log a regular file of root's";
}

std::string proToolsRefusalText (long process)
{
    return "Pro Tools is running (process " + std::to_string (process) + "): quit it first; nothing was removed";
}

namespace
{
const char* signalName (int signal)
{
    return signal == SIGINT ? "SIGINT" : signal == SIGHUP ? "SIGHUP" : signal == SIGQUIT ? "SIGQUIT" : "SIGTERM";
}
} // namespace

std::string stoppedBySignalText (int signal)
{
    return std::string ("stopped by ") + signalName (signal)
           + ": root's shell ended after the step it was in (or was ended), the steps after it did not run";
}

std::string tooLateToStopText (int signal)
{
    return std::string (signalName (signal)) + " came once every step had run: it stopped nothing";
}

std::string reasonText (const Refusal& refusal)
{
    switch (refusal.kind)
    {
        case Refusal::Kind::linkAbove: return refusedReason;
        case Refusal::Kind::notWhereWritten: return notWhereWrittenReason;
        case Refusal::Kind::replaceable: return replaceableReason;
        case Refusal::Kind::replaced: return replacedReason;
        case Refusal::Kind::movedAway: return movedAwayReason;
        case Refusal::Kind::cutShort: return cutShortReason;
        case Refusal::Kind::unproven: return unprovenReason (refusal.why);
    }
    return refusedReason;
}

std::string unprovenReason (Unproven why)
{
    const char* what = "";
    switch (why)
    {
        case Unproven::noPropertyList: what = "it has no Contents/Info.plist to prove it is the suite's"; break;
        case Unproven::notClosed: what = "it, its Contents or its Info.plist is a link or not root's alone"; break;
        case Unproven::unreadable: what = "its Contents/Info.plist names no bundle identifier"; break;
        case Unproven::otherIdentifier: what = "its Contents/Info.plist names another maker's bundle identifier"; break;
        case Unproven::sharedFolder: what = "it is no bundle, and other makers' folders may stand beside it"; break;
    }
    return std::string ("other accounts may change its folder and ") + what
           + " (make that folder writable only by administrators, or remove it by hand after checking it)";
}

namespace
{
std::string in (const StrandedEntry& entry)
{
    return entry.folder + (entry.folder == "/" ? "" : "/");
}
} // namespace

std::string strandedText (const StrandedEntry& entry)
{
    if (entry.name.empty())
        return "an earlier run was cut short and left " + in (entry) + entry.stepFolder + " (root's; only root can see what it holds): remove puts its entry back first";
    return "an earlier run was cut short and left " + in (entry) + entry.stepFolder + "/" + entry.name + ": remove puts it back at "
           + in (entry) + entry.name + " first";
}

std::string putBackText (const StrandedEntry& entry)
{
    return "put back " + in (entry) + entry.name + " from " + in (entry) + entry.stepFolder + ", where an earlier run cut short had left it";
}

std::string stillStrandedText (const StrandedEntry& entry)
{
    return in (entry) + entry.stepFolder + "/" + entry.name + " was left by an earlier run cut short and cannot go back (its name is "
           + "taken): check it and remove it by hand";
}

std::string notToItsEndText (const std::string& message)
{
    return "root's shell did not run to its end: " + message + ". " + runAgainRemedy;
}

std::string forgotReceiptsText (const std::vector<std::string>& products)
{
    std::string names;
    for (const auto& product : products)
        names += (names.empty() ? "" : ", ") + product;
    return "forgot receipts of " + names;
}

std::string couldNotStartMessage (const std::string& reason)
{
    return "The uninstall could not be started: " + reason
           + "\n\nNothing was removed. Please close some other programs and try again.";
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
    if (! check.unchecked.empty())
        text += std::string ("\n") + uncheckedRemedy;
    // One paragraph per reason, in the order the reasons first come.
    std::vector<Refusal> reasons;
    for (const auto& p : check.refused)
        if (std::find (reasons.begin(), reasons.end(), check.reasonFor (p)) == reasons.end())
            reasons.push_back (check.reasonFor (p));
    for (const auto& reason : reasons)
    {
        std::vector<std::string> paths;
        std::copy_if (check.refused.begin(), check.refused.end(), std::back_inserter (paths),
                      [&] (const auto& p) { return check.reasonFor (p) == reason; });
        add (paths, items (paths.size(), " item was", " items were") + " refused (" + reasonText (reason) + "):");
        // Each link once, with where it leads: the remedy starts from finding who made it.
        std::vector<std::string> links;
        for (const auto& p : paths)
            if (const auto above = check.linksAbove.find (p); above != check.linksAbove.end()
                && std::find (links.begin(), links.end(), above->second.link) == links.end())
            {
                links.push_back (above->second.link);
                text += "\n" + escapeControlCharacters (above->second.link) + " leads to " + escapeControlCharacters (above->second.leadsTo) + ".";
            }
        text += "\n" + remedyFor (reason);
    }
    return text;
}

std::string systemSaidText (const std::vector<std::string>& failedSteps)
{
    if (failedSteps.empty())
        return {};

    std::string text = "What the system said:";
    for (const auto& e : failedSteps)
        text += "\n" + escapeControlCharacters (e);
    return text;
}

std::string planNotesText (const RemovalPlan& plan)
{
    std::string text;
    // Paths in them come from outside: none may add lines of its own.
    const auto add = [&text] (const std::string& note) { text += (text.empty() ? "" : "\n\n") + escapeControlCharacters (note); };

    if (const auto count = plan.homeEntriesLeftOut.size(); count > 0)
        add ("Your home folder could not be found safely (HOME and the account's home folder are not folders of "
             "your own), so "
             + items (count, " item", " items") + " in it " + (count == 1 ? "was" : "were") + " left alone.");

    if (const auto bundle = bundleLeftOutText (plan); ! bundle.empty())
        add (bundle);

    return text;
}

std::string keptFoldersText (const RemovalPlan& plan)
{
    std::string text;
    for (const auto& kept : plan.kept)
    {
        auto note = escapeControlCharacters (keptText (kept) + ".");
        note[0] = 'K';
        text += (text.empty() ? "" : "\n\n") + note;
    }
    return text;
}
} // namespace Kavrin
