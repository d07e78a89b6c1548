#pragma once

#include <string>

namespace Kavrin
{
/** The application bundle that holds `executable`, as macOS reports it: the folder two levels above
    an executable that lies in a ".../Contents/MacOS/" folder, whatever that folder is called (no
    ".app" test: that is for the removal to check); otherwise the path itself (on macOS the framework
    already reports the bundle, which passes through unchanged). */
std::string bundlePathFor (const std::string& executable);

/** A bundle path as given, with repeated and trailing slashes dropped: the one form that is both
    guarded and removed. */
std::string normaliseBundlePath (const std::string& bundlePath);

/** Where the privileged runner lies inside a bundle. */
std::string runnerPathFor (const std::string& bundlePath);
} // namespace Kavrin
