// A library's settings as tests give them: its folder looked at every
// `interval` where no watch hears it, its store a temporary one; and a
// wait for what a library's next indexes show.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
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

// Whether `holds()` comes true within `patience`: asked now and again with
// each index the library publishes, once the titles of it are stored.
inline bool eventually(const docsite::Library& library, const std::function<bool()>& holds,
                       std::chrono::milliseconds patience = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + patience;
    for (std::uint64_t seen = library.generation();;) {
        std::string why;
        const auto index = library.index();
        if (index) index->searchable(std::chrono::seconds(5), why);
        if (holds()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return false;
        seen = library.nextGeneration(
            seen, std::chrono::duration_cast<std::chrono::milliseconds>(until - now));
    }
}

}  // namespace osmerin::testing
