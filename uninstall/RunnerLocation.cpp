#include "RunnerLocation.h"

namespace Kavrin
{
std::string bundlePathFor (const std::string& executable)
{
    const std::string macOS = "/Contents/MacOS/";
    const auto slash = executable.rfind ('/');

    if (slash == std::string::npos)
        return executable;

    const auto dir = executable.substr (0, slash + 1);

    if (dir.size() < macOS.size() || dir.compare (dir.size() - macOS.size(), macOS.size(), macOS) != 0)
        return executable;

    const auto bundle = dir.substr (0, dir.size() - macOS.size());
    return bundle.empty() ? std::string ("/") : bundle;
}

std::string normaliseBundlePath (const std::string& bundlePath)
{
    std::string out;
    for (auto c : bundlePath)
        if (c != '/' || out.empty() || out.back() != '/')
            out += c;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

std::string runnerPathFor (const std::string& bundlePath)
{
    return bundlePath + (bundlePath == "/" ? "" : "/") + "Contents/Resources/Kavrin-360 Uninstall";
}
} // namespace Kavrin
