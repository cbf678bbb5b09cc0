#include "docsite/text/encodings.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace osmerin {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

// One converter per thread, opened on first use: iconv_open is not free.
class Converter {
  public:
    Converter() : cd_(iconv_open("UTF-8", "GB2312")) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert GB2312 to UTF-8");
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    std::string decode(std::string_view bytes) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Two bytes give at most three, and one replaced byte gives three.
        std::string out;
        out.reserve(bytes.size() * 3 / 2 + 16);
        out.resize(out.capacity());
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        std::size_t written = 0;
        while (inLeft > 0) {
            char* outPtr = out.data() + written;
            std::size_t outLeft = out.size() - written;
            const std::size_t result = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
            written = out.size() - outLeft;
            if (result != static_cast<std::size_t>(-1)) break;
            if (errno == E2BIG || outLeft < replacement.size()) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ or EINVAL (lead byte at the end): replace one byte only.
            out.replace(written, replacement.size(), replacement);
            written += replacement.size();
            ++in;
            --inLeft;
        }
        out.resize(written);
        return out;
    }

  private:
    iconv_t cd_;
};

}  // namespace

std::string decodeGB2312(std::string_view bytes) {
    thread_local Converter converter;
    return converter.decode(bytes);
}

}  // namespace osmerin
