// make_music: renders the program's music (title, menu, one tune for each
// world and the draw tune) and its two menu effects, and writes them as Ogg
// Vorbis files. The same bytes on every run.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/make_music/OggWriter.h"
#include "tools/make_music/Synth.h"

namespace {

// Renders and writes each track to dir/<file> (through a temporary name);
// the number of failures.
int WriteAll(const std::vector<Music::Track>& tracks, const std::string& dir, float quality) {
    int failures = 0;
    for (const Music::Track& track : tracks) {
        std::vector<int16_t> samples;
        std::vector<unsigned char> ogg;
        std::string error;
        if (!Music::Render(track, samples, error) ||
            !Music::EncodeOgg(samples, Music::kSampleRate, quality, ogg, error)) {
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
        std::printf("%-18s %6.2f s  %7zu bytes\n", track.file.c_str(), double(samples.size() / 2) / Music::kSampleRate,
                    ogg.size());
    }
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || argv[1][0] == '-') {
        std::fprintf(stderr,
                     "usage: make_music MUSIC_DIR [SOUND_DIR]\n"
                     "  Writes every tune as MUSIC_DIR/<name>.ogg and, with SOUND_DIR, the menu\n"
                     "  effects as SOUND_DIR/menu_move.ogg and SOUND_DIR/menu_exit.ogg.\n");
        return argc == 2 ? 0 : 2;
    }
    int failures = WriteAll(Music::AllTracks(), argv[1], 0.4f);
    if (argc == 3) failures += WriteAll(Music::MenuSounds(), argv[2], 0.5f);
    return failures ? 1 : 0;
}
