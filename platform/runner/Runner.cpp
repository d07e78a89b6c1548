// The privileged runner for systems without osascript. Started with no arguments, it reads one
// AppleScript statement from standard input, `do shell script "<text>"` with or without
// `with administrator privileges`, and runs the text with /bin/sh -c (through pkexec when
// administrator privileges are asked for and it is not root). It answers like osascript.

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct Statement
{
    std::string shellText;
    bool administrator = false;
};

std::string trim (const std::string& s)
{
    const auto first = s.find_first_not_of (" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of (" \t\r\n");
    return s.substr (first, last - first + 1);
}

// Only the statement this program is sent is understood; anything else is a syntax error.
std::optional<Statement> parse (const std::string& source)
{
    const std::string opening = "do shell script \"";
    const auto text = trim (source);

    if (text.compare (0, opening.size(), opening) != 0)
        return std::nullopt;

    Statement statement;
    auto i = opening.size();

    for (;; ++i)
    {
        if (i >= text.size())
            return std::nullopt; // unterminated string literal

        const char c = text[i];

        if (c == '"')
            break;

        if (c != '\\')
        {
            statement.shellText += c;
            continue;
        }

        if (++i >= text.size())
            return std::nullopt;

        switch (text[i])
        {
            case '"': statement.shellText += '"'; break;
            case '\\': statement.shellText += '\\'; break;
            case 'n': statement.shellText += '\n'; break;
            case 'r': statement.shellText += '\r'; break;
            case 't': statement.shellText += '\t'; break;
            default: return std::nullopt;
        }
    }

    const auto rest = trim (text.substr (i + 1));

    if (rest == "with administrator privileges")
        statement.administrator = true;
    else if (! rest.empty())
        return std::nullopt;

    return statement;
}

int run (const Statement& statement)
{
    const bool viaPkexec = statement.administrator && ::geteuid() != 0;

    const pid_t child = ::fork();
    if (child < 0)
    {
        std::cerr << "execution error: " << std::strerror (errno) << " (-1)\n";
        return 1;
    }

    if (child == 0)
    {
        if (viaPkexec)
            ::execlp ("pkexec", "pkexec", "/bin/sh", "-c", statement.shellText.c_str(), (char*) nullptr);
        else
            ::execl ("/bin/sh", "sh", "-c", statement.shellText.c_str(), (char*) nullptr);
        ::_exit (127);
    }

    int status = 0;
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
        continue;

    const int code = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);

    // pkexec answers 126 when the authentication dialog was dismissed or failed.
    if (viaPkexec && (code == 126 || code == 127))
    {
        std::cerr << "execution error: User canceled. (-128)\n";
        return 1;
    }

    if (code != 0)
    {
        std::cerr << "execution error: The command exited with a non-zero status. (" << code << ")\n";
        return 1;
    }

    return 0;
}
} // namespace

int main (int argc, char**)
{
    if (argc > 1)
    {
        std::cerr << "usage: reads one AppleScript statement from standard input\n";
        return 1;
    }

    const std::string source { std::istreambuf_iterator<char> (std::cin), std::istreambuf_iterator<char>() };
    const auto statement = parse (source);

    if (! statement)
    {
        std::cerr << "syntax error: Expected do shell script \"...\" [with administrator privileges]. (-2741)\n";
        return 1;
    }

    std::fflush (stdout);
    return run (*statement);
}
