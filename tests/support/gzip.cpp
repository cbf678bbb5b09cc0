/*
 * Compresses a string held in memory with a single zlib call, without a loop.
 */
#include "tests/support/gzip.h"

#include <zlib.h>

namespace osmerin::testing {

std::string gzipped(const std::string& bytes) {
    z_stream stream{};
    // 15 is the largest window; the added 16 asks for a gzip wrapper, not zlib's.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    // Worst-case size for these settings, so one Z_FINISH call can complete the stream.
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

}  // namespace osmerin::testing
