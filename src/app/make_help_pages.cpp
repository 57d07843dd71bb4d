// Writes the program's help pages (a contents page, one page per help topic and tutorial) from
// the topics' texts; the build runs it into the "help" folder beside the program.
#include "gui/help/HelpPages.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <folder of the help texts> <help folder>\n", argv[0]);
        return 2;
    }
    try {
        WriteHelpPages(argv[1], argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot write the help pages: %s\n", error.what());
        return 1;
    }
    return 0;
}
