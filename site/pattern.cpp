// Compiles an expression with PCRE2 and steps through its matches in a text. Each call of next
// finds one match and moves `start` on, and forEachCapture, which captures uses too, repeats it
// until it returns false. The match data is one per thread and serves all patterns on it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "site/pattern.h"

#include <pcre2.h>

#include <memory>
#include <stdexcept>

namespace osmerin {
namespace {

struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

}  // namespace

Pattern::Pattern(std::string_view expression) {
    std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> context(
        pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(),
                          PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &errorOffset, context.get());
    // The throw skips the destructor, but no compiled code exists yet to be freed.
    if (code_ == nullptr) throw std::logic_error("bad pattern: " + std::string(expression));
    jit_ = pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE) == 0;  // else the interpreter
}

Pattern::~Pattern() {
    pcre2_code_free(code_);
}

bool Pattern::next(std::string_view subject, std::size_t& start, std::string_view& capture) const {
    // Two pairs of offsets: the whole match and group 1.
    thread_local std::unique_ptr<pcre2_match_data, MatchDataDeleter> match(
        pcre2_match_data_create(2, nullptr));
    // After an empty match at the very end, `start` is one past the size.
    if (start > subject.size()) return false;
    const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
    // The JIT matcher handles text that is not UTF-8 itself (MATCH_INVALID_UTF)
    // and skips pcre2_match's per-call checks.
    const int rc =
        jit_ ? pcre2_jit_match(code_, text, subject.size(), start, 0, match.get(), nullptr)
             : pcre2_match(code_, text, subject.size(), start, 0, match.get(), nullptr);
    // Errors are negative too, so they end the loop as a missing match does.
    if (rc < 2) return false;  // no match, or no group 1 in it
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.get());
    // For doc([0-9]*).htm on "doc12.htm" the offsets are 0, 9, 3, 5: the capture is "12" and
    // `start` becomes 9. The capture views the subject, not the match data, so a callback may run
    // another pattern.
    capture = subject.substr(ovector[2], ovector[3] - ovector[2]);
    // Neither pattern can match empty text, but never loop on one.
    start = ovector[1] > ovector[0] ? ovector[1] : ovector[1] + 1;
    return true;
}

std::vector<std::string> Pattern::captures(std::string_view subject) const {
    std::vector<std::string> found;
    forEachCapture(subject, [&found](std::string_view capture) { found.emplace_back(capture); });
    return found;
}

}  // namespace osmerin
