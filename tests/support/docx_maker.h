// Word documents (DOCX) made at test time: a zip of the XML parts a reader
// looks at.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace osmerin::testing {

struct DocxParagraph {
    std::string text;
    std::string style;   // "Heading1", "Title", or none
    int halfPoints = 0;  // the runs' size, where given
};

// A document of `paragraphs`, its core properties' title `title` (none
// where empty).
void writeDocx(const std::filesystem::path& path, const std::vector<DocxParagraph>& paragraphs,
               const std::string& title = {});

// A document whose body inflates to `inflated` bytes of one paragraph.
void writeInflatingDocx(const std::filesystem::path& path, std::size_t inflated);

}  // namespace osmerin::testing
