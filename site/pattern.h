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

    // Group 1 of every match, left to right, each search starting where the
    // previous match ended. Safe on text that is not valid UTF-8.
    std::vector<std::string> captures(std::string_view subject) const;

  private:
    pcre2_real_code_8* code_;
};

}  // namespace osmerin
