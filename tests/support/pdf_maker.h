// PDFs made at test time: covers as standards print them, scans of covers,
// and files made to hurt a reader.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace osmerin::testing {

// A line of a page, in type of `size` points.
struct PdfLine {
    std::string text;
    double size = 12;
};
using PdfPage = std::vector<PdfLine>;

// Pages of text (Chinese in a font the machine has), one line under
// another; `title` goes into the document's information.
void writeTextPdf(const std::filesystem::path& path, const std::vector<PdfPage>& pages,
                  const std::string& title = {});

// A standard's cover: its kind, number, the number it replaces, its title
// (in the largest type, over `titleLines` lines), its English title and who
// issued it; then pages of body text.
std::vector<PdfPage> standardPages(const std::string& number, const std::vector<std::string>& title,
                                   const std::vector<PdfPage>& body = {});

// The same pages drawn as pictures, turned by `skew` degrees and specked
// as a scanner leaves them: no text in them to read.
void writeScannedPdf(const std::filesystem::path& path, const std::vector<PdfPage>& pages,
                     double skew = 0);

// Hostile files: a content stream that inflates to `inflated` bytes of
// text to show; a PDF cut off part way; a page tree that holds itself;
// `pages` empty pages.
void writeInflatingPdf(const std::filesystem::path& path, std::size_t inflated);
void writeTruncatedPdf(const std::filesystem::path& path);
void writeLoopingPdf(const std::filesystem::path& path);
void writeEmptyPagesPdf(const std::filesystem::path& path, int pages);

}  // namespace osmerin::testing
