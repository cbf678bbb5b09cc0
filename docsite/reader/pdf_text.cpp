#include "docsite/reader/pdf_text.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>

#include <unicode/ustring.h>
#include <unicode/utf8.h>

namespace osmerin::docsite {
namespace {

constexpr int coverPages = 3;

// poppler's UTF-16 as UTF-8 by ICU, not by poppler's iconv call for each
// word; a damaged font's lone surrogates become U+FFFD, so that the site
// gets text.
std::string utf8Of(const poppler::ustring& text) {
    static_assert(sizeof(poppler::ustring::value_type) == sizeof(UChar));
    const auto* units = reinterpret_cast<const UChar*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::string out(text.size() * 3, '\0');
    std::int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<std::int32_t>(out.size()), &written, units, length,
                       0xFFFD, nullptr, &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(written) : 0);
    return out;
}

}  // namespace

bool appendWithin(std::string& text, std::string_view more) {
    if (text.size() + more.size() <= mostText) {
        text.append(more);
        return true;
    }
    std::size_t room = mostText - text.size();
    while (room > 0 && U8_IS_TRAIL(static_cast<unsigned char>(more[room]))) --room;
    text.append(more.substr(0, room));
    return false;
}

namespace {

// The words of a page as lines: a word starts a line of its own where its
// middle is not within the current line's height.
std::vector<PageLine> linesOf(const poppler::page& page, int number) {
    std::vector<PageLine> lines;
    double top = 0;
    double bottom = 0;
    bool spaced = false;
    for (const poppler::text_box& box : page.text_list(poppler::page::text_list_include_font)) {
        const poppler::rectf where = box.bbox();
        const double middle = where.y() + where.height() / 2;
        const std::string word = utf8Of(box.text());
        if (lines.empty() || middle < top || middle > bottom) {
            lines.push_back({word, box.get_font_size(), number});
            top = where.y();
            bottom = where.y() + where.height();
        } else {
            PageLine& line = lines.back();
            if (spaced) line.text += ' ';
            line.text += word;
            line.size = std::max(line.size, box.get_font_size());
        }
        spaced = box.has_space_after();
    }
    return lines;
}

}  // namespace

DocumentPages readPdf(const char* data, std::size_t size) {
    // What poppler says of a damaged file is no one's to read.
    poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
    if (size > INT_MAX) throw ReaderExit::notReadable;
    std::shared_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(data, static_cast<int>(size)));
    if (!document) throw ReaderExit::notReadable;
    if (document->is_locked()) throw ReaderExit::locked;
    DocumentPages read;
    read.document = document;
    read.infoTitle = utf8Of(document->get_title());
    const int pages = document->pages();
    for (int at = 0; at < pages; ++at) {
        const std::unique_ptr<poppler::page> page(document->create_page(at));
        if (!page) continue;
        bool room = true;
        if (at < coverPages) {
            std::vector<PageLine> lines = linesOf(*page, at + 1);
            for (const PageLine& line : lines) {
                room = appendWithin(read.text, line.text) && appendWithin(read.text, "\n");
                if (!room) break;
            }
            read.coverLines.insert(read.coverLines.end(), std::make_move_iterator(lines.begin()),
                                   std::make_move_iterator(lines.end()));
        } else {
            // Without the page break poppler ends it with: one is put below.
            std::string text = utf8Of(page->text());
            while (text.ends_with('\f')) text.pop_back();
            room = appendWithin(read.text, text);
        }
        if (!room) break;
        room = appendWithin(read.text, "\f");
        if (!room) break;
    }
    return read;
}

bool showsAnything(const poppler::page& page) {
    // Drawn small: what a page shows is seen at a few dots per inch.
    constexpr double dpi = 12;
    constexpr unsigned char nearlyWhite = 224;
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    const poppler::image picture = renderer.render_page(&page, dpi, dpi);
    if (!picture.is_valid()) return true;  // let OCR judge
    const auto* rows = reinterpret_cast<const unsigned char*>(picture.const_data());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (rows[static_cast<std::ptrdiff_t>(y) * picture.bytes_per_row() + x] < nearlyWhite)
                return true;
    return false;
}

}  // namespace osmerin::docsite
