// Figures of this process from /proc/self/status, for the memory rows and
// the start-up probe alike.
#pragma once

#include <fstream>
#include <string>
#include <string_view>

namespace osmerin::bench {

// A field in KiB ("VmRSS:", "VmHWM:") of this process or of `pid`, or -1.
inline long statusKiB(std::string_view field, const std::string& pid = "self") {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field)) return std::stol(line.substr(field.size()));
    return -1;
}

}  // namespace osmerin::bench
