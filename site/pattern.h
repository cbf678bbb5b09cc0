// A compiled PCRE2 pattern with one capture group, matched over UTF-8 text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

namespace osmerin {

class Pattern {
  public:
    // UTF mode; only a line feed ends a line, so '.' excludes U+000A alone.
    explicit Pattern(std::string_view expression);
    ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    // Calls found(group 1) for every match, left to right, each search
    // starting where the previous match ended. Safe on text that is not
    // valid UTF-8.
    template <typename Found>
    void forEachCapture(std::string_view subject, Found found) const {
        std::size_t start = 0;
        std::string_view capture;
        while (next(subject, start, capture)) found(capture);
    }

    std::vector<std::string> captures(std::string_view subject) const;

  private:
    // The first match at or after `start`; moves `start` past it.
    bool next(std::string_view subject, std::size_t& start, std::string_view& capture) const;

    pcre2_real_code_8* code_;
    bool jit_ = false;
};

}  // namespace osmerin
