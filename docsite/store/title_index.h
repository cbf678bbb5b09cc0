// Titles found by their words: an FTS5 table, kept in step with the
// library's index by docID. One connection, used by one thread at a time.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace osmerin::docsite {

class TitleIndex {
  public:
    // In memory; empty.
    TitleIndex();
    ~TitleIndex();
    TitleIndex(const TitleIndex&) = delete;
    TitleIndex& operator=(const TitleIndex&) = delete;

    // Adds titles by docID and drops those of docIDs that went, at once.
    void update(const std::vector<std::pair<std::uint64_t, std::string>>& added,
                const std::vector<std::uint64_t>& removed);
    // The docIDs whose titles hold every word typed; none when it holds no
    // word or the index cannot answer.
    std::vector<std::uint64_t> find(std::string_view typed) const;

  private:
    mutable std::mutex mutex_;
    sqlite3* db_ = nullptr;
    bool usable_ = false;
};

}  // namespace osmerin::docsite
