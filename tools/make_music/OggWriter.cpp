/*
 * Encodes interleaved 16-bit stereo PCM into an Ogg Vorbis byte stream in memory, using libvorbis
 * in VBR mode. The three header packets are flushed first onto pages of their own. Samples are
 * then fed in chunks of up to 4096 frames. After each chunk, every finished block is analysed,
 * turned into packets and paged out into out. An empty write marks the end of input, after which
 * the pages still held are flushed.
 */
#include "tools/make_music/OggWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace Music {

bool EncodeOgg(const std::vector<int16_t>& stereo, int sampleRate, float quality, std::vector<unsigned char>& out,
               std::string& error) {
    out.clear();
    vorbis_info vi;
    vorbis_info_init(&vi);
    // Only vi has been set up at this point, so it is the only thing cleared on refusal. An
    // unsupported sample rate or quality can be refused here.
    if (vorbis_encode_init_vbr(&vi, 2, sampleRate, quality) != 0) {
        vorbis_info_clear(&vi);
        error = "vorbis encoder refused the settings";
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "make_music");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x4D555349);  // fixed serial: same bytes every run
    ogg_page og;
    ogg_packet op;
    auto writePage = [&]() {
        out.insert(out.end(), og.header, og.header + og.header_len);
        out.insert(out.end(), og.body, og.body + og.body_len);
    };
    {
        ogg_packet header, comments, codebooks;
        vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
        ogg_stream_packetin(&os, &header);
        ogg_stream_packetin(&os, &comments);
        ogg_stream_packetin(&os, &codebooks);
        while (ogg_stream_flush(&os, &og) != 0) writePage();
    }
    // A frame is one left and one right sample. An odd trailing sample is ignored.
    const size_t frames = stereo.size() / 2;
    const size_t chunk = 4096;
    size_t done = 0;
    bool eos = false;
    bool last = false;
    while (!eos) {
        if (done < frames) {
            size_t n = std::min(chunk, frames - done);
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i) {
                // Dividing by 32768 maps -32768..32767 into -1.0 up to just under 1.0, the float
                // range the analysis buffer takes.
                buffer[0][i] = stereo[(done + i) * 2] / 32768.0f;
                buffer[1][i] = stereo[(done + i) * 2 + 1] / 32768.0f;
            }
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        } else {
            // Writing zero frames tells the encoder the input has ended, so the blocks that follow
            // carry the final packets and the end-of-stream page.
            vorbis_analysis_wrote(&vd, 0);
            last = true;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                // Once an end-of-stream page has been written, further pages are left unwritten.
                while (!eos && ogg_stream_pageout(&os, &og) != 0) {
                    writePage();
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
        if (last && !eos) {
            // Everything is written; flush what the stream still holds.
            while (ogg_stream_flush(&os, &og) != 0) {
                writePage();
                if (ogg_page_eos(&og)) eos = true;
            }
            // Forced true so the loop ends after the final flush even if no page carried the
            // end-of-stream flag.
            eos = true;
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    // An empty result counts as failure, but error is not set on this path.
    return !out.empty();
}

}  // namespace Music
