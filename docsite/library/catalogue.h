// The local document site's catalogue of sample standards.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docsite/library/documents.h"

namespace osmerin::docsite {

// The catalogue's standards are samples: each one's file is a few lines the
// site writes itself (sampleFile).
// number<TAB>title lines; '#' starts a comment line. Throws on a bad line.
std::vector<ListedDocument> readCatalogue(std::istream& in);
std::vector<ListedDocument> loadCatalogue(const std::string& path);

// The few lines a sample's download delivers.
std::string sampleFile(const ListedDocument& sample);

// The samples as the site serves them, in the order of the catalogue: always
// there, never waited for.
class Catalogue : public Documents, public DocumentSource {
  public:
    // `samples` must outlive the catalogue.
    explicit Catalogue(const std::vector<ListedDocument>& samples) : samples_(samples) {}

    // Itself, owned by nobody here.
    std::shared_ptr<const Documents> documents(std::chrono::milliseconds) const override {
        return std::shared_ptr<const Documents>(std::shared_ptr<const Documents>(), this);
    }

    Found search(const Query& query, std::size_t first, std::size_t count) const override;
    std::optional<ListedDocument> find(std::string_view docID) const override;
    std::optional<DocumentFile> file(std::string_view docID) const override;
    std::size_t size() const override { return samples_.size(); }
    const std::vector<SkippedFile>& skipped() const override { return none_; }
    const std::string& problem() const override { return noProblem_; }

  private:
    const std::vector<ListedDocument>& samples_;
    const std::vector<SkippedFile> none_;
    const std::string noProblem_;
};

}  // namespace osmerin::docsite
