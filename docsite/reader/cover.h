// What a document's first pages say it is: a standard's cover gives its
// number and its title, whatever the file is called.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "docsite/editions/edition_facts.h"

namespace osmerin::docsite {

// A line of a page's text, with the size of its type in points.
struct PageLine {
    std::string text;  // UTF-8
    double size = 0;
    int page = 1;  // from 1
};

struct Cover {
    std::string number;  // in its normal form, as names are read; empty when none
    std::string title;   // empty when none
    bool byOcr = false;  // read from a picture of the page, and so less sure
    // What it says of its edition: what it replaces (代替, 部分代替), when
    // it was issued and takes effect (2011-07-26 发布, 2012-08-01 实施), its
    // filing number (备案号) and, below a Chinese title, its English one.
    EditionFacts facts = {};
};

// The document's own number: the first on its pages that is not on a line
// of the standards it replaces (代替) or of a filing number (备案号). Its
// title: the first page's line in the largest type that holds Chinese and is
// no part of what every cover says (the issuing body, the dates), with the
// lines in the same type right after it; else the document's own Title,
// where that is not what a program put there by itself. Lines `read` by
// OCR are taken more warily: a character of a replaced or filing number's
// mark, or of what every cover says, is enough to pass the line over, and
// a number is taken only from a line that holds nothing else.
Cover readCover(const std::vector<PageLine>& lines, std::string_view infoTitle, bool read = false);

// A line as OCR reads a cover, with its usual slips mended where a number
// stands: 工 for the T of a code after its slash (GB/工 → GB/T), 一 for the
// dash between a number and its year, GB and GB/T at the start of a line
// misread (6B, GBIT).
std::string mendedOcrLine(std::string_view line);

// Whether a document's Title names it rather than the file it was made from
// ("Microsoft Word - 草稿.doc", "untitled").
bool isTitleOfItsOwn(std::string_view infoTitle);

}  // namespace osmerin::docsite
