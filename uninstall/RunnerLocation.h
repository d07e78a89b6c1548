#pragma once

#include <string>

namespace Kavrin
{
/** The application bundle that holds `executable`: the ".app" folder when the executable lies in
    its "Contents/MacOS", otherwise the path itself (on macOS the framework already reports the
    bundle, which passes through unchanged). */
std::string bundlePathFor (const std::string& executable);

/** Where the privileged runner lies inside a bundle. */
std::string runnerPathFor (const std::string& bundlePath);
} // namespace Kavrin
