// Lays out a simulated installation of catalogue lists inside the private filesystem view.

#include "Simulation.h"

#include <cstring>
#include <iostream>

namespace
{
constexpr const char* usage = R"(usage: kavrin-simulate [--decoys] LIST... | all
       kavrin-simulate --receipts LIST... | all
       kavrin-simulate --lists
Lays out a simulated installation of catalogue lists, only inside the private filesystem view:
each entry as a file or a folder, and the lists' package receipts in /sandbox/receipts, where the
view's pkgutil finds them.
  --decoys    also a look-alike beside each entry, which no list names
  --receipts  only the lists' receipts, no file: what a removal cut short leaves of a product
              whose files went
  --lists     the names of the lists, one a line
  --help      this text
)";
} // namespace

int main (int argc, char** argv)
{
    bool decoys = false, receiptsOnly = false;
    std::vector<std::string> names;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--help") == 0)
        {
            std::cout << usage;
            return 0;
        }
        if (std::strcmp (argv[i], "--lists") == 0)
        {
            for (const auto& named : Kavrin::namedLists())
                std::cout << named.name << '\n';
            return 0;
        }
        if (std::strcmp (argv[i], "--decoys") == 0)
            decoys = true;
        else if (std::strcmp (argv[i], "--receipts") == 0)
            receiptsOnly = true;
        else if (argv[i][0] == '-')
        {
            std::cerr << "kavrin-simulate: unknown option " << argv[i] << " (see --help)\n";
            return 2;
        }
        else
            names.emplace_back (argv[i]);
    }

    if (names.empty() || (decoys && receiptsOnly))
    {
        std::cerr << usage;
        return 2;
    }

    try
    {
        for (const auto& name : names)
        {
            bool known = false;
            for (const auto& named : Kavrin::namedLists())
            {
                if (name == "all" || name == named.name)
                {
                    if (receiptsOnly)
                        Kavrin::Simulation::layReceipts (*named.list);
                    else
                        Kavrin::Simulation::layOut (*named.list, decoys);
                    known = true;
                }
            }

            if (! known)
            {
                std::cerr << "kavrin-simulate: no list named " << name << '\n';
                return 2;
            }
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << "kavrin-simulate: " << e.what() << '\n';
        return 1;
    }

    return 0;
}
