#include "docsite/reader/scanned_cover.h"

#include <leptonica/allheaders.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <stdlib.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace osmerin::docsite {
namespace {

constexpr const char* modelFolder = "/usr/share/tesseract-ocr/5/tessdata";

// A pass: a resolution and a way to find the text's blocks, tried in this
// order until one reads a number: a cover's large type reads best well
// below a scan's own resolution (measured on covers the tests make, turned
// and specked as scans are).
struct Pass {
    double dpi;
    tesseract::PageSegMode mode;
};
constexpr Pass passes[] = {{72, tesseract::PSM_AUTO},
                           {100, tesseract::PSM_AUTO},
                           {100, tesseract::PSM_SPARSE_TEXT},
                           {150, tesseract::PSM_SPARSE_TEXT}};

std::vector<PageLine> linesRead(tesseract::TessBaseAPI& ocr, const poppler::page& page,
                                const Pass& pass) {
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    const poppler::image picture = renderer.render_page(&page, pass.dpi, pass.dpi);
    std::vector<PageLine> lines;
    if (!picture.is_valid()) return lines;
    ocr.SetPageSegMode(pass.mode);
    ocr.SetImage(reinterpret_cast<const unsigned char*>(picture.const_data()), picture.width(),
                 picture.height(), 1, picture.bytes_per_row());
    ocr.SetSourceResolution(static_cast<int>(pass.dpi));
    if (ocr.Recognize(nullptr) != 0) return lines;
    const std::unique_ptr<tesseract::ResultIterator> line(ocr.GetIterator());
    if (!line) return lines;
    do {
        const std::unique_ptr<char[]> text(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!text || !line->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
            continue;
        // A line's height in points stands for its type's size.
        lines.push_back({mendedOcrLine(text.get()), (bottom - top) * 72.0 / pass.dpi, 1});
    } while (line->Next(tesseract::RIL_TEXTLINE));
    return lines;
}

}  // namespace

bool canReadScans() {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(modelFolder) / "chi_sim.traineddata",
                                   error);
}

Cover readScannedCover(const poppler::document& document, std::string_view infoTitle) {
    Cover best;
    const std::unique_ptr<poppler::page> page(document.create_page(0));
    if (!page) return best;
    // One thread: the site runs one reader per core already.
    setenv("OMP_THREAD_LIMIT", "1", 1);
    best.byOcr = true;
    tesseract::TessBaseAPI ocr;
    if (ocr.Init(modelFolder, "chi_sim", tesseract::OEM_LSTM_ONLY) != 0) return best;
    ocr.SetVariable("debug_file", "/dev/null");
    for (const Pass& pass : passes) {
        const Cover read = readCover(linesRead(ocr, *page, pass), infoTitle, true);
        if (best.title.empty()) best.title = read.title;
        if (best.facts == EditionFacts{}) best.facts = read.facts;
        if (!read.number.empty()) {
            best.number = read.number;
            break;
        }
    }
    return best;
}

}  // namespace osmerin::docsite
