// make_screen_art: writes the menu screens' pictures (logo, highlight bar,
// panel, arrows, sparkle, victory pictures, the arena backdrop) as PNG files
// into a folder, usually <res>/menu, or with --icons the program's icon in the
// icon theme's folders. The same bytes on every run.
#include <cstdio>
#include <string>

#include "ScreenArt.h"

int main(int argc, char** argv) {
    std::string error;
    if (argc == 4 && std::string(argv[1]) == "--icons") {
        if (!ScreenArt::WriteIcons(argv[2], argv[3], error)) {
            std::fprintf(stderr, "make_screen_art: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr,
                     "usage: make_screen_art <output folder>\n"
                     "       make_screen_art --icons <icon theme folder> <icon name>\n"
                     "  Writes the menu pictures (logo.png, highlight.png, ...) into the folder, or\n"
                     "  the program's icon as <N>x<N>/apps/<name>.png and scalable/apps/<name>.svg.\n");
        return argc == 2 && std::string(argv[1]) == "--help" ? 0 : 2;
    }
    if (!ScreenArt::WriteAll(argv[1], error)) {
        std::fprintf(stderr, "make_screen_art: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
