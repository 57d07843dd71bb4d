// Writes the program's help pages (a contents page, one page per help topic and tutorial) into
// the folder named by the first argument; the build runs it beside the program.
#include "gui/help/HelpTopics.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <help folder>\n", argv[0]);
        return 2;
    }
    if (!WriteHelpPages(argv[1])) {
        std::fprintf(stderr, "cannot write the help pages into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
