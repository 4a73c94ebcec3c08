/*
 * Records an AVI movie through libavformat. Frames arrive as bottom-up rows of 24-bit BGR pixels.
 * They go into the file unchanged, or through a libswscale conversion and a libavcodec encoder.
 * Calls go in this order: open, create_stream (rate and scale), set_compression, set_format
 * (builds the muxer and writes the header), write for each frame, then release or discard. The
 * muxer writes through custom I/O onto the descriptor of a replacing_file. Release keeps that file
 * only when every step succeeded; discard always drops it.
 */
#include "platform/avi_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/replace_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

struct avi_file {
    // The movie while it is recorded, beside the file it replaces when
    // finished; written through its descriptor only, from creation to rename.
    replacing_file out;
    // Set only by a successful avformat_write_header. Writes are refused without it, and release
    // then reports BADFORMAT.
    bool header_written = false;
    avi_stream_info info = {};
    bool have_stream = false;
    avi_compress_options options;
    int width = 0, height = 0;
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* encoder = nullptr;  // null for uncompressed frames
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
};

namespace {

// id is what the options store, and encoder is the libavcodec encoder name (null for raw frames).
struct codec_choice {
    const char* id;
    const char* label;
    const char* encoder;
    bool lossless, has_quality;
};

const codec_choice codec_choices[] = {
    {"dib", "Full Frames (Uncompressed)", nullptr, true, false},
    {"mjpeg", "Motion JPEG", "mjpeg", false, true},
    {"ffv1", "FFV1 (lossless)", "ffv1", true, false},
    {"h264", "H.264", "libx264", false, true},
};

const codec_choice* find_choice(const std::string& id) {
    for (const codec_choice& c : codec_choices)
        if (id == c.id) return &c;
    return nullptr;
}

// Offered only when the AVI muxer exists and, for encoded entries, the named encoder exists and
// the muxer definitely accepts its codec (query result 1).
bool encodable_in_avi(const codec_choice& c) {
    const AVOutputFormat* avi = av_guess_format("avi", nullptr, nullptr);
    if (!avi) return false;
    if (!c.encoder) return true;
    const AVCodec* codec = avcodec_find_encoder_by_name(c.encoder);
    return codec && avformat_query_codec(avi, codec->id, FF_COMPLIANCE_NORMAL) == 1;
}

// Pixel format the encoder gets: exact RGB for the lossless codec, full-range
// YUV for Motion JPEG, and 4:2:0 for H.264 unless a side is odd.
AVPixelFormat encoder_pixel_format(const std::string& id, int width, int height) {
    if (id == "ffv1") return AV_PIX_FMT_BGR0;
    if (id == "mjpeg") return AV_PIX_FMT_YUVJ420P;
    // 4:2:0 halves the colour planes in both directions and needs even sides, so a 641-pixel-wide
    // frame gets 4:4:4 instead.
    return (width % 2 || height % 2) ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P;
}

// Quality 0..100 onto the codec's own scale (lower is better for both).
void apply_quality(AVCodecContext* c, const std::string& id, int quality) {
    if (quality < 0) return;
    if (quality > 100) quality = 100;
    if (id == "mjpeg") {
        // Quality 100 gives qscale 2 and 0 gives 31; 75 gives 2 + 25*29/100 = 9. The CRF below
        // maps 100 to 0, 0 to 51 and 75 to 12.
        int qscale = 2 + (100 - quality) * 29 / 100;
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * qscale;
    } else if (id == "h264") {
        av_opt_set_int(c->priv_data, "crf", (100 - quality) * 51 / 100, 0);
    }
}

// An encoder that fails for any reason but memory counts as a failed write.
uint32_t error_of(int averror) { return averror == AVERROR(ENOMEM) ? AVIERR_MEMORY : AVIERR_FILEWRITE; }

uint32_t open_encoder(avi_file* f) {
    const codec_choice* choice = find_choice(f->options.codec);
    const AVCodec* codec = avcodec_find_encoder_by_name(choice->encoder);
    if (!codec) return AVIERR_NOCOMPRESSOR;
    f->encoder = avcodec_alloc_context3(codec);
    f->frame = av_frame_alloc();
    if (!f->encoder || !f->frame) return AVIERR_MEMORY;
    AVCodecContext* c = f->encoder;
    c->width = f->width;
    c->height = f->height;
    c->pix_fmt = encoder_pixel_format(f->options.codec, f->width, f->height);
    // Time counts in frames: scale 1 and rate 25 make one tick 1/25 s, so the frame at position n
    // has pts n.
    c->time_base = AVRational{int(f->info.scale), int(f->info.rate)};
    c->framerate = AVRational{int(f->info.rate), int(f->info.scale)};
    // AVI keeps no presentation times apart from the frame order.
    c->max_b_frames = 0;
    if (f->format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    apply_quality(c, f->options.codec, f->options.quality);
    // Any failure to open the encoder is reported as a missing compressor.
    if (avcodec_open2(c, codec, nullptr) < 0) return AVIERR_NOCOMPRESSOR;
    if (avcodec_parameters_from_context(f->stream->codecpar, c) < 0) return AVIERR_MEMORY;
    f->frame->format = c->pix_fmt;
    f->frame->width = c->width;
    f->frame->height = c->height;
    if (av_frame_get_buffer(f->frame, 0) < 0) return AVIERR_MEMORY;
    // Source and target are the same size, so only the pixel format changes and no scaling filter
    // is needed.
    f->scaler = sws_getContext(f->width, f->height, AV_PIX_FMT_BGR24, f->width, f->height, c->pix_fmt,
                               SWS_POINT, nullptr, nullptr, nullptr);
    return f->scaler ? AVIERR_OK : AVIERR_MEMORY;
}

// Uncompressed frames go into the file as they are: 24-bit bottom-up rows.
void describe_raw_stream(avi_file* f) {
    AVCodecParameters* p = f->stream->codecpar;
    p->codec_type = AVMEDIA_TYPE_VIDEO;
    p->codec_id = AV_CODEC_ID_RAWVIDEO;
    p->codec_tag = 0;
    p->format = AV_PIX_FMT_BGR24;
    p->bits_per_coded_sample = 24;
    p->width = f->width;
    p->height = f->height;
}

uint32_t write_packet(avi_file* f, AVPacket* pkt) {
    // Packet times are in frame units and are rescaled to whatever time base the muxer settled on
    // for the stream.
    av_packet_rescale_ts(pkt, AVRational{int(f->info.scale), int(f->info.rate)}, f->stream->time_base);
    pkt->stream_index = f->stream->index;
    int rc = av_interleaved_write_frame(f->format, pkt);
    // A buffered write error may show up only on the I/O context, not in the return value.
    if (rc < 0 || f->format->pb->error < 0) return AVIERR_FILEWRITE;
    return AVIERR_OK;
}

// Sends a frame (null: the end) to the encoder and writes what comes out.
uint32_t encode(avi_file* f, AVFrame* frame) {
    int rc = avcodec_send_frame(f->encoder, frame);
    if (rc < 0) return error_of(rc);
    // Drains every packet the encoder has ready. EAGAIN means it needs more input; EOF follows the
    // null flush frame. Both end the call with success.
    for (;;) {
        rc = avcodec_receive_packet(f->encoder, f->packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return AVIERR_OK;
        if (rc < 0) return error_of(rc);
        uint32_t w = write_packet(f, f->packet);
        // The packet is unreferenced after each write so that it can be reused for the next one.
        av_packet_unref(f->packet);
        if (w) return w;
    }
}

// The muxer writes through the descriptor of the file made at the open: a
// name may meanwhile stand for another file, the descriptor cannot.
int write_to_movie(void* opaque, uint8_t* bytes, int size) {
    int fd = fileno(static_cast<avi_file*>(opaque)->out.file);
    for (int done = 0; done < size;) {
        ssize_t n = write(fd, bytes + done, size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as EIO so that the loop cannot spin.
        if (n <= 0) return AVERROR(n < 0 ? errno : EIO);
        done += int(n);
    }
    return size;
}

int64_t seek_in_movie(void* opaque, int64_t offset, int whence) {
    int fd = fileno(static_cast<avi_file*>(opaque)->out.file);
    // AVSEEK_SIZE asks for the file's size, not for a move.
    if (whence == AVSEEK_SIZE) {
        struct stat st;
        return fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is only a hint flag and is stripped before lseek.
    off_t at = lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

bool open_movie_output(avi_file* f) {
    const int size = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(size));
    if (!buffer) return false;
    f->format->pb = avio_alloc_context(buffer, size, 1, f, nullptr, write_to_movie, seek_in_movie);
    // Once the context exists it owns the buffer. free_file frees pb->buffer rather than this
    // pointer, because avio may have replaced it.
    if (!f->format->pb) av_free(buffer);
    // Marks the I/O as the caller's, so libavformat does not close pb itself.
    f->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    return f->format->pb != nullptr;
}

// Writes what the muxer still holds; false when a write failed.
bool flush_movie_output(avi_file* f) {
    avio_flush(f->format->pb);
    return f->format->pb->error >= 0;
}

void free_file(avi_file* f) {
    // Works on a partly built file: pointers still null go to free functions that accept null.
    if (f->format && f->format->pb) {
        av_freep(&f->format->pb->buffer);
        avio_context_free(&f->format->pb);
    }
    avformat_free_context(f->format);
    avcodec_free_context(&f->encoder);
    sws_freeContext(f->scaler);
    av_frame_free(&f->frame);
    av_packet_free(&f->packet);
    delete f;
}

}  // namespace

std::vector<avi_codec> avi_available_codecs() {
    std::vector<avi_codec> list;
    for (const codec_choice& c : codec_choices)
        if (encodable_in_avi(c)) list.push_back({c.id, c.label, c.lossless, c.has_quality});
    return list;
}

bool avi_version_ok() {
    // Only major versions are compared: each runtime library's major version must equal the one
    // this code was built against.
    return avformat_version() >> 16 == LIBAVFORMAT_VERSION_MAJOR &&
           avcodec_version() >> 16 == LIBAVCODEC_VERSION_MAJOR && swscale_version() >> 16 == LIBSWSCALE_VERSION_MAJOR;
}

uint32_t avi_file_open(const char* path, avi_file** out, std::string* why) {
    *out = nullptr;
    if (why) why->clear();
    // Encoders report their statistics on the terminal otherwise.
    av_log_set_level(AV_LOG_ERROR);
    if (!av_guess_format("avi", nullptr, nullptr)) return AVIERR_NOHANDLER;
    auto* f = new (std::nothrow) avi_file;
    if (!f) return AVIERR_MEMORY;
    // Only a plain file can be replaced by the movie: opening a pipe would
    // wait for a reader for ever, and a device or a folder is no movie.
    f->out = open_replacing(path);
    if (!f->out.file) {
        // Only out-of-memory maps to AVIERR_MEMORY; every other refusal is a failed open,
        // explained through why.
        uint32_t rc = f->out.error == ENOMEM ? AVIERR_MEMORY : AVIERR_FILEOPEN;
        if (why) *why = replacing_refusal(f->out);
        delete f;
        return rc;
    }
    *out = f;
    return AVIERR_OK;
}

uint32_t avi_file_create_stream(avi_file* f, const avi_stream_info* info) {
    // A zero scale or rate would give a time base with a zero term, and an empty or inverted frame
    // box is rejected.
    if (info->scale == 0 || info->rate == 0 || info->right <= info->left || info->bottom <= info->top)
        return AVIERR_BADFORMAT;
    f->info = *info;
    f->have_stream = true;
    return AVIERR_OK;
}

uint32_t avi_stream_set_compression(avi_file* f, const avi_compress_options* options) {
    const codec_choice* choice = find_choice(options->codec);
    // An unknown or unavailable codec is refused and the earlier options stay.
    if (!choice || !encodable_in_avi(*choice)) return AVIERR_NOCOMPRESSOR;
    f->options = *options;
    return AVIERR_OK;
}

uint32_t avi_stream_set_format(avi_file* f, const avi_bitmap_header* h) {
    // Needs create_stream first and runs once only, since it writes the header.
    if (!f->have_stream || f->header_written) return AVIERR_BADFORMAT;
    // Width must be a multiple of 4 so that the 3-byte-per-pixel rows carry no padding: 640 gives
    // 1920-byte rows, whereas 641 would need padding to 1924. That is why write can expect exactly
    // width*height*3 bytes.
    if (h->size != 40 || h->planes != 1 || h->bit_count != 24 || h->compression != 0 || h->width <= 0 ||
        h->height <= 0 || h->width % 4)
        return AVIERR_BADFORMAT;
    f->width = h->width;
    f->height = h->height;
    if (avformat_alloc_output_context2(&f->format, nullptr, "avi", nullptr) < 0 || !f->format)
        return AVIERR_NOHANDLER;
    f->stream = avformat_new_stream(f->format, nullptr);
    f->packet = av_packet_alloc();
    if (!f->stream || !f->packet) return AVIERR_MEMORY;
    f->stream->time_base = AVRational{int(f->info.scale), int(f->info.rate)};
    f->stream->avg_frame_rate = AVRational{int(f->info.rate), int(f->info.scale)};
    // The codec is read from the options, so set_compression must come before this call.
    if (f->options.codec == "dib") {
        describe_raw_stream(f);
    } else if (uint32_t rc = open_encoder(f)) {
        return rc;
    }
    if (!open_movie_output(f)) return AVIERR_MEMORY;
    AVDictionary* opts = nullptr;
    // Tells the AVI muxer that raw RGB frames are stored bottom-up, matching the rows passed in
    // for the uncompressed stream.
    av_dict_set(&opts, "flipped_raw_rgb", "1", 0);
    int rc = avformat_write_header(f->format, &opts);
    av_dict_free(&opts);
    // A failed header leaves header_written false, so release reports BADFORMAT and drops the
    // file.
    if (rc < 0) return AVIERR_FILEWRITE;
    f->header_written = true;
    return AVIERR_OK;
}

uint32_t avi_stream_write(avi_file* f, long position, const unsigned char* bgr_rows, long bytes, int flags) {
    // Exactly one frame is accepted: 640x480 takes 921600 bytes.
    if (!f->header_written || bytes != long(f->width) * f->height * 3 || position < 0) return AVIERR_BADFORMAT;
    if (!f->encoder) {
        if (av_new_packet(f->packet, int(bytes)) < 0) return AVIERR_MEMORY;
        memcpy(f->packet->data, bgr_rows, size_t(bytes));
        // A raw frame takes its position as its time and lasts one frame; it is a key frame only
        // when the caller says so.
        f->packet->pts = f->packet->dts = position;
        f->packet->duration = 1;
        if (flags & AVIIF_KEYFRAME) f->packet->flags |= AV_PKT_FLAG_KEY;
        uint32_t rc = write_packet(f, f->packet);
        av_packet_unref(f->packet);
        return rc;
    }
    // The encoder may still hold a reference to the frame's buffer; making it writable copies the
    // buffer if needed.
    if (av_frame_make_writable(f->frame) < 0) return AVIERR_MEMORY;
    // The rows come lowest first: read them from the last one up.
    int stride = f->width * 3;
    const uint8_t* src[1] = {bgr_rows + size_t(stride) * (f->height - 1)};
    // A negative stride starts at the last stored row and steps back, so the bottom-up input
    // becomes top-down planes.
    int src_stride[1] = {-stride};
    sws_scale(f->scaler, src, src_stride, 0, f->height, f->frame->data, f->frame->linesize);
    // Intra-only codecs make every frame a key frame anyway; H.264 decides
    // its own key frames, which keeps its movies small.
    f->frame->pts = position;
    return encode(f, f->frame);
}

uint32_t avi_file_release(avi_file* f, std::string* why) {
    uint32_t rc = AVIERR_OK;
    if (f->header_written) {
        // The null frame flushes packets that the encoder still holds back, before the trailer
        // closes the index.
        if (f->encoder) rc = encode(f, nullptr);
        // The first error is kept, while the trailer and flush still run.
        if (av_write_trailer(f->format) < 0 && !rc) rc = AVIERR_FILEWRITE;
        if (!flush_movie_output(f) && !rc) rc = AVIERR_FILEWRITE;
    } else {
        rc = AVIERR_BADFORMAT;
    }
    // The movie replaces its target only on full success. A failure to replace after otherwise
    // good writing becomes a write error with its reason.
    if (!finish_replacing(f->out, rc == AVIERR_OK) && !rc) {
        rc = AVIERR_FILEWRITE;
        if (why) *why = replacing_refusal(f->out);
    }
    // f is freed in every case, so the caller's pointer must not be used again.
    free_file(f);
    return rc;
}

void avi_file_discard(avi_file* f) {
    finish_replacing(f->out, false);
    free_file(f);
}
