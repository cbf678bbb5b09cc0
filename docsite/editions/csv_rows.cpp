/*
 * Reads one CSV record per call, a character at a time, with a flag for being inside quotes. At
 * the end of the text a call still gives one empty field, so the end shows in `at`, not in
 * `fields`.
 */
#include "docsite/editions/csv_rows.h"

namespace osmerin::docsite {

void nextCsvRecord(std::string_view text, std::size_t& at, std::vector<std::string>& fields) {
    std::size_t count = 0;
    const auto nextField = [&] {
        if (count == fields.size()) fields.emplace_back();
        fields[count++].clear();
    };
    nextField();
    bool quoted = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (quoted) {
            if (c != '"') {
                fields[count - 1] += c;
            } else if (at + 1 < text.size() && text[at + 1] == '"') {
                // A doubled quote inside quotes stands for one: "a""b" reads as a"b.
                fields[count - 1] += '"';
                ++at;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            nextField();
        } else if (c == '\n') {
            ++at;
            break;
        } else if (c != '\r' || at + 1 >= text.size() || text[at + 1] != '\n') {
            fields[count - 1] += c;
        }
    }
    // Drops the fields a longer record before this one left over.
    fields.resize(count);
}

}  // namespace osmerin::docsite
