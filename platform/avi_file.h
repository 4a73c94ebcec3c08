// Writing AVI movies: a small interface with the steps a recorder takes
// (open the file, create the video stream, choose the compression, set the
// frame format, write frames, release), over FFmpeg's AVI muxer (OpenDML
// indexes once a file passes 1 GiB) and its encoders. Every step answers 0
// or one of the failure codes below, which the recorder turns into messages.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t {
    AVIERR_OK = 0,
    AVIERR_BADFORMAT = 0x80044066,
    AVIERR_MEMORY = 0x80044067,
    AVIERR_FILEREAD = 0x8004406D,
    AVIERR_FILEWRITE = 0x8004406E,
    AVIERR_FILEOPEN = 0x8004406F,
    AVIERR_NOCOMPRESSOR = 0x80044071,
    AVIERR_NOHANDLER = 0x80040154,  // no AVI writer in this FFmpeg
};

// Flag of a key frame.
enum { AVIIF_KEYFRAME = 0x10 };

// What the recorder says about its video stream: frames per second are
// rate / scale; the frame rectangle gives the picture size.
struct avi_stream_info {
    uint32_t fcc_type, fcc_handler;
    uint32_t scale, rate;
    uint32_t length;
    int32_t quality;  // -1: the codec's default
    int32_t left, top, right, bottom;
};

// The frame format: a bitmap information header. Only 24-bit uncompressed
// frames (compression 0), rows bottom-up, blue-green-red, are accepted.
struct avi_bitmap_header {
    uint32_t size;
    int32_t width, height;
    uint16_t planes, bit_count;
    uint32_t compression;
};

// A codec the movie can be compressed with.
struct avi_codec {
    std::string id;     // "dib", "mjpeg", "ffv1", "h264"
    std::string label;  // what the compression dialog lists
    bool lossless;      // decodes to exactly the frames written
    bool has_quality;   // the quality setting means something to it
};

// Uncompressed frames always, then Motion JPEG, FFV1 and H.264 where this
// machine's libavcodec can encode them into AVI.
std::vector<avi_codec> avi_available_codecs();

// The chosen compression; quality 0..100 (100 best), -1 the codec's default.
struct avi_compress_options {
    std::string codec = "dib";
    int quality = -1;
};

// True when the FFmpeg libraries found at run time are the ones the program
// was built for (the same major versions).
bool avi_version_ok();

struct avi_file;

// Opens `path` for writing and creating: a plain file, new or already there
// (a symbolic link is followed to one as a save follows it); anything else
// gives AVIERR_FILEOPEN, and *why (when given) then says for the user why
// the folder or a link refused the movie, or is empty. The movie is
// recorded into a new file of the user's own beside it and takes its place
// only when avi_file_release finishes it, so a file already there stays as
// it was until then, and a recording that fails or is given up leaves no
// new file behind.
uint32_t avi_file_open(const char* path, avi_file** out, std::string* why = nullptr);
uint32_t avi_file_create_stream(avi_file* f, const avi_stream_info* info);
// Unknown or unavailable codecs give AVIERR_NOCOMPRESSOR.
uint32_t avi_stream_set_compression(avi_file* f, const avi_compress_options* options);
// Writes the file header; the frames written afterwards must match it.
uint32_t avi_stream_set_format(avi_file* f, const avi_bitmap_header* format);
// One frame of width x height x 3 bytes at `position` (0, 1, 2, ...).
uint32_t avi_stream_write(avi_file* f, long position, const unsigned char* bgr_rows, long bytes, int flags);
// Finishes the movie (pending frames, index, header), puts it in place of
// the file named at the open and frees everything. On failure the partial
// movie is removed and that file left as it was; *why (when given) then
// says for the user why the movie was not put in place when the cause was
// not a failed write (someone replaced the new file beside it, a sticky
// folder kept another user's file), else is left as it was.
uint32_t avi_file_release(avi_file* f, std::string* why = nullptr);
// Gives the recording up: frees everything and removes what was written.
void avi_file_discard(avi_file* f);
