#include "Accounts.h"

#include "HomeFolder.h"
#include "PlatformRules.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Console
{
namespace
{
Account fromEntry (const passwd& entry)
{
    const std::string given = entry.pw_dir != nullptr ? entry.pw_dir : "";
    return { entry.pw_name, entry.pw_uid, given, Kavrin::isUsableHome (given, entry.pw_uid) ? given : std::string() };
}

} // namespace

std::optional<Account> accountNamed (const std::string& name)
{
    const auto* entry = ::getpwnam (name.c_str());
    if (entry == nullptr)
        return std::nullopt;
    return fromEntry (*entry);
}

Account callingAccount()
{
    const auto uid = ::getuid();
    const auto* entry = ::getpwuid (uid);
    const std::string name = entry != nullptr ? entry->pw_name : "#" + std::to_string (uid);
    const auto home = Kavrin::homeDirectory();
    if (! home.empty())
        return { name, uid, home, home };

    // Neither $HOME nor the database's home qualifies (root's $HOME is often its caller's): the
    // database's is the one to name, so that the note says which home took no part.
    const std::string given = entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
    return { name, uid, given, {} };
}

std::vector<Account> personAccounts (const Kavrin::PlatformRules& rules)
{
    std::vector<Account> accounts;
    ::setpwent();
    while (const auto* entry = ::getpwent())
        if (Kavrin::isPerson (*entry, rules))
            accounts.push_back (fromEntry (*entry));
    ::endpwent();
    return accounts;
}
} // namespace Console
