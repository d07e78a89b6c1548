// Lays out a simulated installation of catalogue lists inside the private filesystem view.
// usage: kavrin-simulate [--decoys] LIST… | all

#include "Simulation.h"

#include <cstring>
#include <iostream>

int main (int argc, char** argv)
{
    bool decoys = false;
    std::vector<std::string> names;

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--decoys") == 0)
            decoys = true;
        else
            names.emplace_back (argv[i]);
    }

    if (names.empty())
    {
        std::cerr << "usage: kavrin-simulate [--decoys] LIST... | all\n";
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
