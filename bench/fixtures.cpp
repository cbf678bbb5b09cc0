/*
 * Supplies the inputs and the comparison work for the measures. Pages are generated once per size
 * and decoded once per size into text, both kept in static maps, so later calls cost a lookup. The
 * bare functions do the same jobs through iconv, libxml2 and libcurl directly. Two static result
 * areas, one with tags and one without, are built on first use, which needs a running Qt
 * application.
 */
#include "bench/fixtures.h"

#include <curl/curl.h>
#include <iconv.h>
#include <libxml/HTMLparser.h>

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <map>

#include "bench/generated_page.h"
#include "docsite/text/encodings.h"
#include "window/result_area.h"

namespace osmerin::bench {

const std::string& page(int entries) {
    static std::map<int, std::string> pages;
    // References into a std::map stay valid when other sizes are added, so callers may hold
    // several pages at once.
    auto& p = pages[entries];
    if (p.empty()) p = generatedPage(entries);
    return p;
}

const std::string& text(int entries) {
    static std::map<int, std::string> texts;
    auto& t = texts[entries];
    if (t.empty()) t = decodeGB2312(page(entries));
    return t;
}

std::string bareIconv(const std::string& bytes) {
    static iconv_t cd = iconv_open("UTF-8", "GB2312");
    // The descriptor is shared by all calls; this puts it back in its initial state, whatever the
    // last conversion left.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A two-byte GB2312 character becomes at most three bytes of UTF-8, and ASCII stays at one.
    // 1,000 bytes of input thus get 1,516 bytes of room.
    std::string out(bytes.size() * 3 / 2 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* o = out.data();
    std::size_t oLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &oLeft);
    // oLeft is the room iconv did not use, so this cuts the string to what was written.
    out.resize(out.size() - oLeft);
    return out;
}

void parseOnly(const std::string& utf8) {
    constexpr int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_COMPACT |
                            HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC;
    xmlFreeDoc(
        htmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8", options));
}

namespace {

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    // libcurl takes a count smaller than it passed as an error and ends the transfer.
    return size * count;
}

}  // namespace

std::string bareGet(const std::string& url) {
    std::string body;
    CURL* h = curl_easy_init();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(h);
    curl_easy_cleanup(h);
    return body;
}

void layOut(QTextEdit* area) {
    QTextDocument* document = area->document();
    // Asking for the size makes Qt finish the layout of the whole document.
    document->documentLayout()->documentSize();
    volatile int lines = document->lastBlock().layout()->lineCount();
    (void)lines;
}

Area::Area(bool tagged) : edit(makeResultArea(&root)), tags(tagged ? new TextTags(edit) : nullptr) {
    root.resize(700, 500);
    root.show();
}

void Area::clear() {
    edit->clear();
    // Handles the events already queued, so they do not run during whatever the caller does next.
    QCoreApplication::processEvents();
}

Area& taggedArea() {
    static Area* a = new Area(true);
    return *a;
}

Area& bareArea() {
    static Area* a = new Area(false);
    return *a;
}

}  // namespace osmerin::bench
