#pragma once

#include <string>

namespace Kavrin
{
/** Runs one command line through the POSIX shell, waits for it to end and returns everything it
    wrote to standard output, read in pieces of at most 127 characters (each up to its first NUL).
    Standard error is not captured and the exit status is not examined.
    @throws std::runtime_error "popen() failed!" when no pipe can be opened. */
std::string runShellCommand (std::string command);
} // namespace Kavrin
