#include "Wording.h"

namespace Kavrin
{
std::string escapeControlCharacters (const std::string& text)
{
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (const auto c : text)
    {
        const auto byte = (unsigned char) c;
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else if (byte < 0x20 || byte == 0x7f)
            out += std::string ("\\x") + hex[byte >> 4] + hex[byte & 15];
        else
            out += c;
    }
    return out;
}

const StepWording& wordingOf (RemovalStep::Kind kind)
{
    using Kind = RemovalStep::Kind;
    static const StepWording stopService { "stopService", "stop service", "Stopping the service" },
        stopProcess { "stopProcess", "stop process", "Ending the process" },
        removeInFolder { "removeInFolder", "remove in", "Removing in" },
        removeAsAccount { "removeAsAccount", "remove as", "Removing with the rights of user" },
        forgetReceipt { "forgetReceipt", "forget receipt", "Forgetting the receipt" };

    switch (kind)
    {
        case Kind::stopService: return stopService;
        case Kind::stopProcess: return stopProcess;
        case Kind::removeInFolder: return removeInFolder;
        case Kind::removeAsAccount: return removeAsAccount;
        case Kind::forgetReceipt: break;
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

std::string completionText (const std::vector<std::string>& names)
{
    std::string list;

    for (const auto& name : names)
        list += (list.empty() ? " of " : ", ") + name;

    return "Uninstall" + list + " is complete.";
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
            return opening + plan.bundleLeftOut + " is not an application bundle that can safely be removed.";
        case BundleRefusal::translocated:
            return opening + "macOS runs it from a temporary read-only copy. Move Kavrin-360 Uninstall to the "
                             "Applications folder, open it from there and try again.";
        case BundleRefusal::parentWritable:
            return opening + "other accounts can change the folder that holds " + plan.bundleLeftOut + ".";
    }

    return {};
}

std::string runnerMissingMessage (const std::string& runnerPath)
{
    return "The uninstaller is damaged: its part that asks for administrator rights (" + escapeControlCharacters (runnerPath)
           + ") is missing, so nothing was removed. Install Kavrin-360 Uninstall again, then try again.";
}

std::string couldNotStartMessage (const std::string& reason)
{
    return "The uninstall could not be started: " + reason
           + "\n\nNothing was removed. Please close some other programs and try again.";
}
} // namespace Kavrin
