// Result pages as the local document site serves them, for N entries.
#pragma once

#include <string>

namespace osmerin::bench {

// GB2312 bytes of a result page listing `entries` standards.
std::string generatedPage(int entries);

}  // namespace osmerin::bench
