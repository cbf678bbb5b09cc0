// The download links of the listing: each entry's "立即下载" is blue and
// underlined, the pointer turns to the arrow over it, and a press opens the
// entry's download address in the default browser.
#pragma once

#include <string>

#include "site/result_page.h"
#include "window/text_tags.h"

namespace osmerin {

// The name of the tag that makes the entry's link: its index.
QString linkTag(const ResultEntry& result);

// Styles and binds the entry's link tag.
void linkEntry(TextTags& tags, const ResultEntry& result);

void show_hand_cursor(const TagEvent& event);   // the plain arrow over a link
void show_arrow_cursor(const TagEvent& event);  // back to the text I-beam

// Hands `x` to the default browser and returns at once; the outcome is not
// looked at.
void click(const TagEvent& event, const std::string& x);

// A handler that keeps its own copies of `values` and calls
// fun(event, values...) with them.
template <typename Fun, typename... Values>
TagHandler handlerAdaptor(Fun fun, Values... values) {
    return [fun, values...](const TagEvent& event) { fun(event, values...); };
}

}  // namespace osmerin
