// Limits of one result-page request. Only tests pass other values.
#pragma once

#include <cstddef>
#include <string>

namespace osmerin {

struct FetchLimits {
    long connectTimeoutMs = 10'000;
    long totalTimeoutMs = 20'000;
    std::size_t maxBodyBytes = std::size_t{32} << 20;  // after decompression
};

std::string fetchResultPage(const std::string& address, const FetchLimits& limits);

}  // namespace osmerin
