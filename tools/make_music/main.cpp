// make_music: renders the program's music (title, menu, one tune for each
// world and the draw tune) and writes them as Ogg Vorbis files.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/make_music/OggWriter.h"
#include "tools/make_music/Synth.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: make_music OUT_DIR\n  Writes every tune as OUT_DIR/<name>.ogg.\n");
        return argc == 2 ? 0 : 2;
    }
    const std::string dir = argv[1];
    int failures = 0;
    for (const Music::Track& track : Music::AllTracks()) {
        std::vector<int16_t> samples;
        std::vector<unsigned char> ogg;
        std::string error;
        if (!Music::Render(track, samples, error) ||
            !Music::EncodeOgg(samples, Music::kSampleRate, 0.4f, ogg, error)) {
            std::fprintf(stderr, "make_music: %s: %s\n", track.file.c_str(), error.c_str());
            ++failures;
            continue;
        }
        const std::string path = dir + "/" + track.file;
        const std::string temp = path + ".part";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(ogg.data()), static_cast<std::streamsize>(ogg.size()));
            if (!out) {
                std::fprintf(stderr, "make_music: cannot write %s\n", temp.c_str());
                ++failures;
                continue;
            }
        }
        if (std::rename(temp.c_str(), path.c_str()) != 0) {
            std::fprintf(stderr, "make_music: cannot rename %s\n", temp.c_str());
            std::remove(temp.c_str());
            ++failures;
            continue;
        }
        std::printf("%-18s %6.2f s  %7zu bytes\n", track.file.c_str(),
                    double(samples.size() / 2) / Music::kSampleRate, ogg.size());
    }
    return failures ? 1 : 0;
}
