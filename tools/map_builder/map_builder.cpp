// map_builder DESCRIPTION.txt OUT.bsp: builds a test level from a box description and writes the
// map file and its ".prt" portal file.
#include "level_builder.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: map_builder DESCRIPTION OUT.bsp\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in)
    {
        std::fprintf(stderr, "map_builder: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    mapbuilder::tDescription description;
    std::string error;
    if (!mapbuilder::Parse(text.str(), description, error))
    {
        std::fprintf(stderr, "map_builder: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!mapbuilder::WriteLevel(description, argv[2]))
    {
        std::fprintf(stderr, "map_builder: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
