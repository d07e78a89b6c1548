#include "RunnerLocation.h"

namespace Kavrin
{
std::string bundlePathFor (const std::string& executable)
{
    const std::string macOS = "/Contents/MacOS/";
    const auto slash = executable.rfind ('/');

    if (slash == std::string::npos || slash < macOS.size() - 1)
        return executable;

    const auto dir = executable.substr (0, slash + 1);

    if (dir.size() <= macOS.size() || dir.compare (dir.size() - macOS.size(), macOS.size(), macOS) != 0)
        return executable;

    const auto bundle = dir.substr (0, dir.size() - macOS.size());
    const std::string app = ".app";

    if (bundle.size() > app.size() && bundle.compare (bundle.size() - app.size(), app.size(), app) == 0)
        return bundle;

    return executable;
}

std::string runnerPathFor (const std::string& bundlePath)
{
    return bundlePath + "/Contents/Resources/Kavrin-360 Uninstall";
}
} // namespace Kavrin
