// make_free_data: writes the free data set, a complete DATA folder made by
// code, so the game can be played without any other game's files.
#include <cstdio>
#include <cstring>
#include <string>

#include "FreeData.h"
#include "Sounds.h"

namespace {

// Prints to stderr. The caller picks the exit code: 0 after --help, 2 after bad arguments.
void Usage() {
    std::fprintf(stderr,
                 "usage: make_free_data <DATA folder> [--contact-sheet FILE] [--sounds-xml FILE] [--overwrite]\n"
                 "  Writes sprite containers (ANI), schemes (SCHEMES), pictures (RES) and sounds (SOUND).\n"
                 "  --contact-sheet FILE  also write a PNG of every sprite the game will convert\n"
                 "  --sounds-xml FILE     also write the sound table as the game's sounds.xml\n"
                 "  --overwrite           write into a folder that is not empty\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    std::string soundsXml;
    FreeData::Options options;
    // A flag that needs a value but comes last falls through to the usage error. Only the first
    // argument not starting with '-' becomes the folder, and a second one is rejected.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--contact-sheet" && i + 1 < argc) {
            options.contactSheet = argv[++i];
        } else if (a == "--sounds-xml" && i + 1 < argc) {
            soundsXml = argv[++i];
        } else if (a == "--overwrite") {
            options.overwrite = true;
        } else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else if (!a.empty() && a[0] != '-' && folder.empty()) {
            folder = a;
        } else {
            Usage();
            return 2;
        }
    }
    // Once a folder is known, trailing slashes are trimmed, but a lone "/" is kept. For example,
    // "out//" becomes "out".
    if (folder.empty()) {
        Usage();
        return 2;
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();

    FreeData::Summary s;
    std::string error;
    // Generate either fills s or sets error. Exit code 1 marks a runtime failure, kept apart from
    // the usage error 2.
    if (!FreeData::Generate(folder, options, s, error)) {
        std::fprintf(stderr, "make_free_data: %s\n", error.c_str());
        return 1;
    }
    // sounds.xml is written only after the data set succeeded. A failed open or short write
    // returns 1, and a partly written file is left in place.
    if (!soundsXml.empty()) {
        std::string xml = FreeData::SoundsXml();
        FILE* f = std::fopen(soundsXml.c_str(), "wb");
        if (!f || std::fwrite(xml.data(), 1, xml.size(), f) != xml.size()) {
            if (f) std::fclose(f);
            std::fprintf(stderr, "make_free_data: cannot write %s\n", soundsXml.c_str());
            return 1;
        }
        std::fclose(f);
    }
    std::printf("containers: %zu (%zu frames, %zu sprites after conversion)\n", s.containers, s.frames, s.sprites);
    // soundBytes is cast so it matches %llu whatever its declared type.
    std::printf("schemes: %zu\nbackgrounds: %zu\nextras pictures: %zu\nsounds: %zu (%llu bytes)\n", s.schemes,
                s.backgrounds, s.extraPictures, s.sounds, static_cast<unsigned long long>(s.soundBytes));
    std::printf("pixel sum: %u\ntotal: %u (0x%08X)\n", s.pixelSum, s.total, s.total);
    return 0;
}
