/*
 * Feeds each input to the result page extractor twice, decoded from GB2312 and then raw, and holds
 * the entries found to the same rules both times.
 */
#include <cstdint>
#include <string_view>

#include "docsite/text/encodings.h"
#include "fuzz/checks.h"
#include "site/result_page.h"
#include "site/site_access.h"

namespace {

void checkEntries(std::string_view text) {
    using namespace osmerin;
    const auto entries = extractEntries(text);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ResultEntry& e = entries[i];
        fuzz::require(e.index == static_cast<int>(i), "indexes count from 0");
        // The length is checked because a lone bracket could not be both ends of a list.
        fuzz::require(e.title.size() >= 2 && e.title.front() == '[' && e.title.back() == ']',
                      "a title is a list form");
        // An empty number passes too, since no character breaks the rule; the link is then the
        // bare prefix.
        fuzz::require(e.docID.find_first_not_of("0123456789") == std::string::npos,
                      "a document number is digits");
        fuzz::require(e.downloadurl == sqrdownurl + e.docID, "a link opens our download page");
        fuzz::require(isUtf8Text(e.title), "a title is UTF-8");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkEntries(osmerin::decodeGB2312(bytes));
    checkEntries(bytes);  // text that need not be UTF-8 at all
    return 0;
}
