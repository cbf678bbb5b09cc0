// A cover that is a picture (a scan): its lines read by Tesseract from the
// first page drawn at low resolutions, where covers' large type reads best.
// Runs only inside the contained reader.
#pragma once

#include <poppler-document.h>

#include <string_view>

#include "docsite/reader/cover.h"

namespace osmerin::docsite {

// Whether the Chinese model is installed, so that scans can be read.
bool canReadScans();

// The cover read from the first page's picture, with byOcr set; nothing
// (empty number and title) where no pass read a title or number.
Cover readScannedCover(const poppler::document& document, std::string_view infoTitle);

}  // namespace osmerin::docsite
