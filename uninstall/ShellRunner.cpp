#include "ShellRunner.h"

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace Kavrin
{
namespace
{
struct PipeCloser
{
    void operator() (FILE* pipe) const noexcept { ::pclose (pipe); }
};
} // namespace

std::string runShellCommand (std::string command)
{
    std::string result;
    std::array<char, 128> buffer {};

    // pclose on every way out, so the child is always waited for.
    std::unique_ptr<FILE, PipeCloser> pipe (::popen (command.c_str(), "r"));

    if (pipe == nullptr)
        throw std::runtime_error ("popen() failed!");

    while (! std::feof (pipe.get()))
    {
        if (std::fgets (buffer.data(), (int) buffer.size(), pipe.get()) != nullptr)
            result += buffer.data();
        else if (std::ferror (pipe.get()))
            break; // a read error would otherwise never reach the end of the stream
    }

    return result;
}
} // namespace Kavrin
