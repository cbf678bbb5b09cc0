// A library's settings as tests give them: its folder looked at every
// `interval` where no watch hears it, its store a temporary one.
#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include "docsite/library/library.h"

namespace osmerin::testing {

inline docsite::LibrarySettings lookedAtEvery(
    std::chrono::milliseconds interval,
    std::function<void(const docsite::LibraryIndex&)> firstRead = {}) {
    docsite::LibrarySettings settings;
    settings.interval = interval;
    settings.firstRead = std::move(firstRead);
    return settings;
}

}  // namespace osmerin::testing
