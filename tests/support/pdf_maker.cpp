/*
 * Makes PDF files for tests along two paths. Pages of text, scans and empty pages are drawn by
 * cairo through writePdf, which owns the surface and calls back once for each page. The inflating
 * and looping files are put together by hand as object strings, which pdfOf numbers and indexes
 * before writeBytes stores them. The truncated file takes the first path, is read back and then
 * stored again in part.
 */
#include "tests/support/pdf_maker.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <zlib.h>

#include <fstream>
#include <functional>
#include <stdexcept>

namespace osmerin::testing {
namespace {

constexpr double pageWidth = 595;  // A4, in points
constexpr double pageHeight = 842;
constexpr const char* chineseFont = "WenQuanYi Micro Hei";

// The baseline moves down by 1.8 times a line's own size before the line is drawn: from 60, lines
// of 10 and then 26 points land at 78 and 124.8. Nothing wraps or starts a new page, so long text
// runs off the edge.
void drawPage(cairo_t* cr, const PdfPage& page) {
    cairo_select_font_face(cr, chineseFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    double y = 60;
    for (const PdfLine& line : page) {
        y += line.size * 1.8;
        cairo_set_font_size(cr, line.size);
        cairo_move_to(cr, 60, y);
        cairo_show_text(cr, line.text.c_str());
    }
}

// cairo keeps the fonts it found through fontconfig until told to let go:
// each PDF made lets go, so that the tests' leak check sees none of it.
void releaseFonts() {
    // Cairo's caches hold fontconfig objects, so they go before fontconfig itself. Both calls need
    // the cairo objects to be gone already, which is why writePdf comes here last.
    cairo_debug_reset_static_data();
    FcFini();
}

// A surface that has failed keeps its error as its status, so one look after a run of calls still
// finds it.
void check(cairo_surface_t* surface) {
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(cairo_status_to_string(cairo_surface_status(surface)));
}

// A PDF of `count` pages, each drawn by `draw`, its information's title
// `title` where given.
void writePdf(const std::filesystem::path& path, std::size_t count, const std::string& title,
              const std::function<void(cairo_t*, std::size_t)>& draw) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), pageWidth, pageHeight);
    // Creation gives back a surface in an error state, not null, when the file cannot be opened.
    check(surface);
    if (!title.empty())
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_t* cr = cairo_create(surface);
    for (std::size_t i = 0; i < count; ++i) {
        draw(cr, i);
        // Ends the page even if nothing was drawn on it; writeEmptyPagesPdf relies on that.
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing writes out the rest of the file, so the status is looked at once more between this
    // and letting the surface go.
    cairo_surface_finish(surface);
    check(surface);
    cairo_surface_destroy(surface);
    releaseFonts();
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A PDF of numbered objects, with its cross-reference table.
std::string pdfOf(const std::vector<std::string>& objects) {
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the object's number; the first is
        // 9, the length of the header line.
        offsets.push_back(out.size());
        // Objects are numbered from 1 by their place in the list. References inside the strings,
        // such as 2 0 R, must fit that order, and the catalogue must come first, as the trailer's
        // /Root names object 1.
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // The count takes in the free entry for object 0: five objects give "0 6".
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t at : offsets) {
        char entry[32];
        // An entry must be 20 bytes long, as readers find it by multiplying; the space before the
        // line feed makes up the two-byte line end. Offset 9 becomes 0000000009.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
        out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace

void writeTextPdf(const std::filesystem::path& path, const std::vector<PdfPage>& pages,
                  const std::string& title) {
    writePdf(path, pages.size(), title,
             [&](cairo_t* cr, std::size_t i) { drawPage(cr, pages[i]); });
}

std::vector<PdfPage> standardPages(const std::string& number, const std::vector<std::string>& title,
                                   const std::vector<PdfPage>& body) {
    // Only the number and the title lines vary between covers; the replaced number and the dates
    // are fixed. Sizes tell the parts apart: 26 points for the heading, 22 for a title line, 14
    // for the number.
    PdfPage cover = {{"ICS 01.120", 10},
                     {"CCS A 00", 10},
                     {"中华人民共和国国家标准", 26},
                     {number, 14},
                     {"代替 GB/T 1.1—2009", 10}};
    for (const std::string& line : title) cover.push_back({line, 22});
    cover.push_back({"Directives for standardization", 12});
    cover.push_back({"2020-03-31 发布        2020-10-01 实施", 12});
    cover.push_back({"国家市场监督管理总局  国家标准化管理委员会  发布", 14});
    std::vector<PdfPage> pages{cover};
    pages.insert(pages.end(), body.begin(), body.end());
    return pages;
}

void writeScannedPdf(const std::filesystem::path& path, const std::vector<PdfPage>& pages,
                     double skew) {
    writePdf(path, pages.size(), "", [&](cairo_t* cr, std::size_t at) {
        const PdfPage& page = pages[at];
        // Drawn at 150 dpi into a picture, which is all the page holds.
        constexpr double scale = 150.0 / 72;
        // A4 comes to 1239 by 1754 pixels, the cast dropping the fractions.
        cairo_surface_t* scan =
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(pageWidth * scale),
                                       static_cast<int>(pageHeight * scale));
        cairo_t* paper = cairo_create(scan);
        // A new picture is all black, so it is painted white before anything black can show.
        cairo_set_source_rgb(paper, 1, 1, 1);
        cairo_paint(paper);
        cairo_set_source_rgb(paper, 0, 0, 0);
        // Specks, the same on every run.
        unsigned seed = 12345;
        for (int i = 0; i < 3000; ++i) {
            // Unsigned arithmetic wraps by definition, which keeps the sequence the same
            // everywhere. The low bits of such a generator repeat quickly, so they are shifted out
            // before the remainder is taken.
            seed = seed * 1103515245 + 12345;
            const double x = (seed >> 8) % static_cast<unsigned>(pageWidth * scale);
            seed = seed * 1103515245 + 12345;
            const double y = (seed >> 8) % static_cast<unsigned>(pageHeight * scale);
            cairo_rectangle(paper, x, y, 1.5, 1.5);
        }
        // Filled before the scaling and turning below, so specks stay 1.5 pixels wide and do not
        // turn with the text.
        cairo_fill(paper);
        cairo_scale(paper, scale, scale);
        // Cairo takes radians and turns about the top left corner, clockwise for a positive skew:
        // 90 degrees become about 1.57.
        cairo_rotate(paper, skew * 3.14159265358979 / 180);
        drawPage(paper, page);
        cairo_destroy(paper);
        cairo_save(cr);
        // Brings 1239 pixels back to about 594.7 points, the page's width. The save and restore
        // keep this scale from the next page, which is drawn with the same cr.
        cairo_scale(cr, 1 / scale, 1 / scale);
        cairo_set_source_surface(cr, scan, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(scan);
    });
}

void writeInflatingPdf(const std::filesystem::path& path, std::size_t inflated) {
    // One array of numbers to show text by, which a parser holds whole
    // before the operator comes; packed as it is made, never all in memory
    // here.
    std::string op;
    // One chunk is 2048 bytes. Whole chunks are added until `inflated` is reached, so 3000 gives
    // 4096 bytes of numbers.
    for (int i = 0; i < 1024; ++i) op += "0 ";
    z_stream zip{};
    if (deflateInit(&zip, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
    std::string packed;
    char out[1 << 16];
    // A buffer filled to the brim may mean that more output waits, so this goes on until deflate
    // leaves room. By then the input is used up too, and add's bytes need not live any longer.
    const auto pump = [&](int flush) {
        do {
            zip.next_out = reinterpret_cast<Bytef*>(out);
            zip.avail_out = sizeof out;
            deflate(&zip, flush);
            packed.append(out, sizeof out - zip.avail_out);
        } while (zip.avail_out == 0);
    };
    const auto add = [&](std::string_view bytes) {
        zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        zip.avail_in = static_cast<uInt>(bytes.size());
        pump(Z_NO_FLUSH);
    };
    add("BT /F1 12 Tf 10 10 Td [");
    for (std::size_t made = 0; made < inflated; made += op.size()) add(op);
    add("] TJ ET\n");
    // With no input left, this brings out what deflate still holds and closes the stream.
    pump(Z_FINISH);
    deflateEnd(&zip);
    // /Length counts the packed bytes alone, without the line feeds around them. The data may hold
    // zero bytes, so it is joined as a string that knows its length.
    writeBytes(path, pdfOf({"<< /Type /Catalog /Pages 2 0 R >>",
                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842]"
                            " /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
                            "<< /Length " + std::to_string(packed.size()) +
                                " /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream",
                            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
}

void writeTruncatedPdf(const std::filesystem::path& path) {
    writeTextPdf(path, standardPages("GB/T 1.1—2020", {"标准化工作导则"}));
    std::ifstream in(path, std::ios::binary);
    // Read whole before the same path is opened for writing, which empties it. The third that is
    // kept lacks the end of the file, where a reader looks for the cross-reference table.
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    writeBytes(path, whole.substr(0, whole.size() / 3));
}

void writeLoopingPdf(const std::filesystem::path& path) {
    // Object 2 names itself and object 3 as its kids, and object 3 names object 2 again. No page
    // is ever reached, so only a reader that remembers where it has been, or limits its depth,
    // comes to an end.
    writeBytes(path, pdfOf({"<< /Type /Catalog /Pages 2 0 R >>",
                            "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>",
                            "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"}));
}

void writeEmptyPagesPdf(const std::filesystem::path& path, int pages) {
    // `pages` must not be negative, as the cast would turn it into a huge count.
    writePdf(path, static_cast<std::size_t>(pages), "", [](cairo_t*, std::size_t) {});
}

}  // namespace osmerin::testing
