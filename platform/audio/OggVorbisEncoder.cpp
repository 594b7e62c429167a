/*
 * Turns interleaved float samples into a complete Ogg Vorbis file in memory. The Vorbis encoder
 * makes packets out of samples, the Ogg stream gathers packets into pages, and Append copies each
 * page to the result. The order is fixed: three header packets, the audio in chunks, then an empty
 * write that ends the stream and lets the last packets out.
 */
#include "platform/audio/OggVorbisEncoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace quorin {
namespace {

// The page only points into the stream's own buffers, which later stream calls reuse, so it is
// copied at once.
void Append(Bytes& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

Bytes OggVorbisEncoder::Encode(const PcmData& pcm, float quality, std::string& error) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (pcm.channels <= 0 || vorbis_encode_init_vbr(&info, pcm.channels, pcm.sampleRate, quality) != 0) {
        vorbis_info_clear(&info);
        error = "Vorbis cannot encode " + std::to_string(pcm.channels) + " channels at " +
                std::to_string(pcm.sampleRate) + " Hz, quality " + std::to_string(quality);
        return {};
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // A serial made from the layout keeps the output reproducible, while files of different
    // layouts joined into one chain still tell their streams apart.
    const uint64_t layout = (uint64_t(pcm.Frames()) * 31 + uint64_t(pcm.sampleRate)) * 31 + uint64_t(pcm.channels);
    // One second of stereo at 48000 Hz gives (48000 * 31 + 48000) * 31 + 2 = 47616002; the
    // remainder keeps larger values within a positive int.
    ogg_stream_init(&stream, static_cast<int>(layout % 0x7FFFFFFF));

    Bytes out;
    ogg_page page;
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    // Vorbis wants its headers in this order and the audio to begin on a fresh page, hence the
    // flush after them.
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    while (ogg_stream_flush(&stream, &page) != 0) Append(out, page);

    const size_t frames = pcm.Frames();
    const size_t chunk = 4096;
    ogg_packet packet;
    // 10000 frames go in as 4096, 4096, 1808 and then 0; empty input goes straight to the 0.
    for (size_t start = 0;; start += chunk) {
        const size_t count = start < frames ? std::min(chunk, frames - start) : 0;
        if (count > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (size_t i = 0; i < count; ++i)
                for (int c = 0; c < pcm.channels; ++c)
                    buffer[c][i] =
                        pcm.samples[(start + i) * static_cast<size_t>(pcm.channels) + static_cast<size_t>(c)];
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));  // 0 marks the end
        // Blocks do not line up with chunks: one write may complete none or several.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) Append(out, page);
            }
        }
        // Leaving only after the loop above has drained the encoder keeps the sound's tail.
        if (count == 0) break;
    }
    while (ogg_stream_flush(&stream, &page) != 0) Append(out, page);

    // The encoder state refers to `info`, so that is cleared last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    error.clear();
    return out;
}

}  // namespace quorin
