// make_screen_art: writes the menu screens' pictures (logo, highlight bar,
// panel, arrows, sparkle, victory pictures, the arena backdrop) as PNG files
// into a folder, usually <res>/menu. The same bytes on every run.
#include <cstdio>
#include <string>

#include "ScreenArt.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: make_screen_art <output folder>\n"
                             "  Writes the menu pictures (logo.png, highlight.png, ...) into the folder.\n");
        return argc == 2 && std::string(argv[1]) == "--help" ? 0 : 2;
    }
    std::string error;
    if (!ScreenArt::WriteAll(argv[1], error)) {
        std::fprintf(stderr, "make_screen_art: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
