#include "formats/jpeg_decode.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

// jpeglib.h needs <cstdio> before it, jerror.h needs jpeglib.h.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace salvage::formats {

namespace {

constexpr std::size_t kInputBytes = 64 * 1024;
// More scans than this is no camera's or editor's progression, only a way to
// make the decoder spend minutes on a small file.
constexpr int kMaxScans = 500;
// The decoder's own allocations (a progressive image keeps all its
// coefficients): beyond this it gives up, and the file is not judged by it.
constexpr long kMaxDecoderMemory = 512L * 1024 * 1024;

enum class Stop { None, Damaged, CannotTell };

// The decoder's state that its callbacks reach through cinfo. Plain data:
// the decoder leaves a callback by longjmp, past any destructor.
struct Session {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    jpeg_source_mgr input;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    Stop stop;
    ByteSource* source;
    std::uint64_t length;
    std::uint64_t offset;  // of the next byte to hand to the decoder
    JOCTET* buffer;
};

Session& sessionOf(j_common_ptr cinfo) { return *static_cast<Session*>(cinfo->client_data); }
Session& sessionOf(j_decompress_ptr cinfo) { return *static_cast<Session*>(cinfo->client_data); }

// Failures that say what the decoder cannot do rather than what is wrong
// with the data.
bool decoderLimit(int code) {
    switch (code) {
        case JERR_BAD_PRECISION:
        case JERR_NOT_COMPILED:
        case JERR_NOTIMPL:
        case JERR_CONVERSION_NOTIMPL:
        case JERR_SOF_UNSUPPORTED:
        case JERR_OUT_OF_MEMORY:
        case JERR_NO_BACKING_STORE:
        case JERR_TFILE_CREATE:
        case JERR_IMAGE_TOO_BIG:
        case JERR_WIDTH_OVERFLOW:
            return true;
        default:
            return false;
    }
}

// Warnings that mean the entropy-coded data or the markers around it are not
// what the encoder wrote. Others (a bad ICC chunk, an unknown Adobe
// transform) are about metadata and leave the image whole.
bool corruptData(int code) {
    switch (code) {
        case JWRN_HIT_MARKER:
        case JWRN_EXTRANEOUS_DATA:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_JPEG_EOF:
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_NOT_SEQUENTIAL:
            return true;
        default:
            return false;
    }
}

void errorExit(j_common_ptr cinfo) {
    Session& s = sessionOf(cinfo);
    s.stop = decoderLimit(cinfo->err->msg_code) ? Stop::CannotTell : Stop::Damaged;
    std::longjmp(s.jump, 1);
}

void emitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    Session& s = sessionOf(cinfo);
    if (!corruptData(cinfo->err->msg_code)) return;
    // The first sign is enough; decoding on would only fill in blocks.
    s.stop = Stop::Damaged;
    std::longjmp(s.jump, 1);
}

void outputMessage(j_common_ptr) {}

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo) {
    Session& s = sessionOf(cinfo);
    std::size_t got = 0;
    if (s.offset < s.length) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kInputBytes, s.length - s.offset));
        got = s.source->read(s.offset, s.buffer, want);
        if (got > want) got = want;
    }
    if (got == 0) {
        // The data ends before the image does: an end marker lets the
        // decoder finish, and the premature end is its warning.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        s.buffer[0] = 0xFF;
        s.buffer[1] = JPEG_EOI;
        got = 2;
    }
    s.offset += got;
    s.input.next_input_byte = s.buffer;
    s.input.bytes_in_buffer = got;
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count) {
    Session& s = sessionOf(cinfo);
    if (count <= 0) return;
    auto n = static_cast<std::uint64_t>(count);
    if (n <= s.input.bytes_in_buffer) {
        s.input.next_input_byte += n;
        s.input.bytes_in_buffer -= static_cast<std::size_t>(n);
        return;
    }
    n -= s.input.bytes_in_buffer;
    s.input.bytes_in_buffer = 0;
    s.offset = n < s.length - std::min(s.offset, s.length) ? s.offset + n : s.length;
}

void termSource(j_decompress_ptr) {}

void progressMonitor(j_common_ptr cinfo) {
    Session& s = sessionOf(cinfo);
    if (s.cinfo.input_scan_number > kMaxScans) {
        s.stop = Stop::CannotTell;
        std::longjmp(s.jump, 1);
    }
}

// Everything between setjmp and the end lives in `s` or is owned by the
// decoder's own pools: nothing with a destructor is skipped by a longjmp.
JpegDecode run(Session& s) {
    if (setjmp(s.jump) != 0) {
        jpeg_destroy_decompress(&s.cinfo);
        return s.stop == Stop::CannotTell ? JpegDecode::CannotTell : JpegDecode::Damaged;
    }
    jpeg_create_decompress(&s.cinfo);
    s.cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    s.cinfo.src = &s.input;
    s.cinfo.progress = &s.progress;
    jpeg_read_header(&s.cinfo, TRUE);
    s.cinfo.scale_num = 1;
    s.cinfo.scale_denom = 8;
    s.cinfo.dct_method = JDCT_IFAST;
    s.cinfo.do_fancy_upsampling = FALSE;
    s.cinfo.do_block_smoothing = FALSE;
    s.cinfo.quantize_colors = FALSE;
    s.cinfo.out_color_space = s.cinfo.jpeg_color_space;
    jpeg_start_decompress(&s.cinfo);
    const JDIMENSION stride = s.cinfo.output_width * static_cast<JDIMENSION>(s.cinfo.output_components);
    const auto rows = static_cast<JDIMENSION>(s.cinfo.rec_outbuf_height > 0 ? s.cinfo.rec_outbuf_height : 1);
    JSAMPARRAY out = (*s.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&s.cinfo), JPOOL_IMAGE, stride, rows);
    while (s.cinfo.output_scanline < s.cinfo.output_height)
        if (jpeg_read_scanlines(&s.cinfo, out, rows) == 0) break;  // no more input: the source always gives some
    jpeg_finish_decompress(&s.cinfo);
    jpeg_destroy_decompress(&s.cinfo);
    return JpegDecode::Clean;
}

}  // namespace

JpegDecode decodeJpeg(ByteSource& source, std::uint64_t length) {
    std::vector<JOCTET> buffer(kInputBytes);
    Session s{};
    // jpeg_create_decompress keeps these two fields and clears the rest.
    s.cinfo.client_data = &s;
    s.cinfo.err = jpeg_std_error(&s.errors);
    s.errors.error_exit = errorExit;
    s.errors.emit_message = emitMessage;
    s.errors.output_message = outputMessage;
    s.input.init_source = initSource;
    s.input.fill_input_buffer = fillInput;
    s.input.skip_input_data = skipInput;
    s.input.resync_to_restart = jpeg_resync_to_restart;
    s.input.term_source = termSource;
    s.progress.progress_monitor = progressMonitor;
    s.stop = Stop::None;
    s.source = &source;
    s.length = length;
    s.buffer = buffer.data();
    return run(s);
}

}  // namespace salvage::formats
