// One pass of iconv over a whole text, going on past what it cannot take.
#pragma once

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

namespace osmerin::docsite {

// Appends `bytes` converted by `cd` to `out`. Where the converter stops at
// bytes it cannot take, `standIn(rest, out)` appends what stands for them
// and gives how many of `rest` it used (at least one).
template <typename StandIn>
void convertAll(iconv_t cd, std::string_view bytes, std::string& out, StandIn&& standIn) {
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* o = buffer;
        std::size_t oLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, o);
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            const std::size_t used = standIn(std::string_view(in, inLeft), out);
            in += used;
            inLeft -= used;
        }
    }
}

}  // namespace osmerin::docsite
