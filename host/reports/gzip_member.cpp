/*
 * Compresses a whole buffer in one zlib pass: the output is sized by deflateBound beforehand, so a
 * single Z_FINISH call has to reach the end of the stream, and any other status is returned as a
 * failure.
 */
#include "reports/gzip_member.hpp"

#include <zlib.h>

namespace tw::reports {

Result<std::string> gzip_member(std::string_view data) {
    z_stream stream{};
    // 15 is the largest deflate window (32 KiB); adding 16 asks zlib for a gzip wrapper instead of
    // its own.
    constexpr int kGzipWindow = 15 + 16;
    if (deflateInit2(&stream, 6, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return fail("gzip: cannot start the compressor");
    }
    // zlib keeps only a pointer to this header, so it must stay alive until deflate has run.
    gz_header header{};
    header.os = 255;
    if (deflateSetHeader(&stream, &header) != Z_OK) {
        deflateEnd(&stream);
        return fail("gzip: cannot set the header");
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    const auto written = stream.total_out;
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        return fail("gzip: compression did not finish");
    }
    out.resize(written);
    return out;
}

}  // namespace tw::reports
