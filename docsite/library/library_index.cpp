#include "docsite/library/library_index.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <numeric>
#include <set>
#include <system_error>
#include <unordered_set>

#include "docsite/library/stable_hash.h"
#include "docsite/names/standard_number.h"

namespace osmerin::docsite {
namespace fs = std::filesystem;
namespace {

// 18 digits, so that no docID is ever a catalogue number (5 digits).
std::uint64_t docIDOf(std::string_view relativePath, int attempt) {
    std::uint64_t hash = fnv1a(relativePath);
    if (attempt > 0) hash = fnv1a(std::to_string(hash) + "\n" + std::to_string(attempt));
    return 100'000'000'000'000'000ULL + hash % 900'000'000'000'000'000ULL;
}

// Where `needle` next stands in `keys` from `from` on, or npos. glibc's
// memmem looks at pairs of bytes, where find() stops at every number's
// first letter (nearly every number begins with g).
std::size_t findFrom(const std::string& keys, std::string_view needle, std::size_t from) {
    if (from > keys.size()) return std::string::npos;
    const void* at = memmem(keys.data() + from, keys.size() - from, needle.data(), needle.size());
    return at == nullptr ? std::string::npos
                         : static_cast<std::size_t>(static_cast<const char*>(at) - keys.data());
}

}  // namespace

const LibraryIndex::Document* LibraryIndex::documentWithDocID(std::string_view docID) const {
    // One document, one address: only the number as it is written, with
    // no leading zero.
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(docID.data(), docID.data() + docID.size(), value);
    if (error != std::errc() || end != docID.data() + docID.size() || docID.starts_with('0'))
        return nullptr;
    return documentWithDocID(value);
}

const LibraryIndex::Document* LibraryIndex::documentWithDocID(std::uint64_t value) const {
    const auto at = std::lower_bound(byDocID_.begin(), byDocID_.end(), ByDocID{value, 0, 0});
    return at != byDocID_.end() && at->docID == value ? &documents_[at->at] : nullptr;
}

ListedDocument LibraryIndex::listed(const Document& document, Date today) const {
    const DocumentRecord& record = *document.record;
    ListedDocument listed{.docID = std::to_string(document.docID),
                          .number = record.number,
                          .title = record.title,
                          .bytes = record.identity.bytes,
                          .modified = record.modified,
                          .titleByOcr = record.titleByOcr,
                          .apart = document.apart,
                          .path = record.relative};
    if (!record.number.empty()) {
        const EditionStatus status = editions_.status(record.number, today);
        if (status != EditionStatus::unknown) listed.status = status;
    }
    return listed;
}

LibraryIndex::LibraryIndex(const FolderReading& reading, DocumentReadings* readings,
                           Editions::Lists lists)
    : root_(reading.root()),
      rootFd_(reading.rootFd()),
      problem_(reading.problem()),
      cutShort_(reading.cutShort()) {
    // A list is neither a document nor skipped, but a workbook that could
    // not be read may be a document.
    std::set<std::string_view> listNames;
    for (const auto& list : lists)
        if (!list->unread) listNames.insert(list->name);
    for (const auto& [relative, folder] : reading.folders()) {
        for (const auto& [name, entry] : folder.entries) {
            if (entry.kind == FolderReading::Entry::document) {
                if (!listNames.contains(entry.record->relative))
                    documents_.push_back({0, entry.record});
            } else if (entry.kind == FolderReading::Entry::skipped) {
                std::string path = pathIn(relative, name);
                if (!listNames.contains(path))
                    skipped_.push_back({utf8OrGb18030Text(path), entry.why, entry.error});
            }
        }
    }
    giveDocIDs();
    // What the pages said, before the order: a cover's number places a
    // document named scan0001.pdf among its kin.
    std::unordered_map<std::uint64_t, const EditionFacts*> covers;
    if (readings != nullptr) {
        for (Document& document : documents_) {
            const DocumentRecord& named = *document.record;
            if (!isReadableFormat(named.relative)) continue;
            ++progress_.readable;
            if (!readings->holds(document.docID, named)) continue;
            ++progress_.read;
            if (const std::string* failure = readings->failure(document.docID, named))
                unread_.push_back({utf8OrGb18030Text(named.relative), *failure});
            else
                document.record = readings->listed(document.docID, document.record);
            if (const EditionFacts* facts = readings->coverFacts(document.docID, named))
                covers.emplace(document.docID, facts);
        }
    }
    listInOrder();
    knowEditions(std::move(lists), covers);
}

void LibraryIndex::knowEditions(
    Editions::Lists lists, const std::unordered_map<std::uint64_t, const EditionFacts*>& covers) {
    // In number order the editions of one standard stand together.
    std::vector<std::string_view> standards;
    standards.reserve(documents_.size());
    for (const Document& document : documents_)
        standards.push_back(standardKey(document.record->key));
    std::vector<HeldEdition> held;
    held.reserve(documents_.size());
    for (std::size_t at = 0; at < documents_.size(); ++at) {
        const DocumentRecord& record = *documents_[at].record;
        if (record.number.empty()) continue;
        const bool besideOthers = (at > 0 && standards[at - 1] == standards[at]) ||
                                  (at + 1 < standards.size() && standards[at + 1] == standards[at]);
        const auto cover = covers.find(documents_[at].docID);
        held.push_back({record.number, record.key, record.codeLength, documents_[at].docID,
                        besideOthers, cover != covers.end() ? cover->second : nullptr});
    }
    editions_ = Editions(held, std::move(lists));
}

void LibraryIndex::listInOrder() {
    std::vector<std::pair<NumberOrder, std::size_t>> order;
    order.reserve(documents_.size());
    for (std::size_t i = 0; i < documents_.size(); ++i)
        order.emplace_back(numberOrder(documents_[i].record->key, documents_[i].record->codeLength),
                           i);
    // Copies of one number by path.
    std::sort(order.begin(), order.end(), [this](const auto& a, const auto& b) {
        if (const auto c = a.first <=> b.first; c != 0) return c < 0;
        return documents_[a.second].record->relative < documents_[b.second].record->relative;
    });
    std::vector<Document> listed;
    listed.reserve(documents_.size());
    for (const auto& [numberOrder, at] : order) listed.push_back(std::move(documents_[at]));
    documents_ = std::move(listed);
    keyEnds_.reserve(documents_.size());
    byDocID_.reserve(documents_.size());
    for (std::size_t i = 0; i < documents_.size(); ++i) {
        const DocumentRecord& record = *documents_[i].record;
        searchKeys_ += record.key;
        // A second number stands in the same place, apart from the first:
        // no needle holds the byte between them.
        if (!record.otherKey.empty()) {
            searchKeys_ += '\x01';
            searchKeys_ += record.otherKey;
        }
        keyEnds_.push_back(searchKeys_.size());
        searchKeys_ += '\0';
        byDocID_.push_back({documents_[i].docID, i, record.modified});
    }
    for (const char c : searchKeys_) keyBytes_.set(static_cast<unsigned char>(c));
    keyBytes_.reset('\0');
    keyBytes_.reset('\x01');
    std::sort(byDocID_.begin(), byDocID_.end());
    tellApart();
}

void LibraryIndex::tellApart() {
    // Copies of one number stand together in the order; among them, those
    // of one title.
    const auto record = [this](std::size_t at) -> const DocumentRecord& {
        return *documents_[at].record;
    };
    for (std::size_t from = 0; from < documents_.size();) {
        std::size_t to = from + 1;
        while (to < documents_.size() && record(to).number == record(from).number) ++to;
        if (to - from == 1) {
            from = to;
            continue;
        }
        std::vector<std::size_t> copies(to - from);
        std::iota(copies.begin(), copies.end(), from);
        std::sort(copies.begin(), copies.end(),
                  [&](std::size_t a, std::size_t b) { return record(a).title < record(b).title; });
        for (auto same = copies.begin(); same != copies.end();) {
            const auto end = std::find_if(same, copies.end(), [&](std::size_t at) {
                return record(at).title != record(*same).title;
            });
            for (auto one = same; end - same > 1 && one != end; ++one) {
                const fs::path path(record(*one).relative);
                const fs::path folder = path.parent_path();
                const bool folderShared = std::any_of(same, end, [&](std::size_t other) {
                    return other != *one &&
                           fs::path(record(other).relative).parent_path() == folder;
                });
                const fs::path shown = folderShared     ? path.stem()
                                       : folder.empty() ? root_.filename()
                                                        : folder;
                documents_[*one].apart = utf8OrGb18030Text(shown.native());
            }
            same = end;
        }
        from = to;
    }
}

LibraryIndex::Found LibraryIndex::search(const Query& query, std::size_t first, std::size_t count,
                                         const LibraryStore* words) const {
    const QueryKeys& keys = query.keys;
    const std::string& needle = keys.key;
    const std::optional<KinKeys>& kin = keys.kin;
    Found found;
    // An empty query finds nothing, and a NUL (or the byte between two
    // numbers of a document) matches no number.
    if (needle.empty() || needle.find_first_of(std::string_view("\0\x01", 2)) != std::string::npos)
        return found;
    // The docIDs of those shown, as numbers, for their passages.
    std::vector<std::uint64_t> shownDocIDs;
    using By = ListedDocument::FoundBy;
    const Date now = today();
    const auto take = [&](std::size_t document, By by) {
        if (found.total >= first && found.total - first < count) {
            ListedDocument& shown = found.shown.emplace_back(listed(documents_[document], now));
            shown.foundBy = by;
            if (by == By::number || by == By::kin) shown.marked = query.markIn(shown.number);
            shownDocIDs.push_back(documents_[document].docID);
        }
        ++found.total;
    };
    // A word of a title (防火) holds bytes that no number does: no pass.
    const std::string_view sought = kin ? std::string_view(kin->rest) : needle;
    const bool numbered = std::all_of(sought.begin(), sought.end(), [&](char c) {
        return keyBytes_.test(static_cast<unsigned char>(c));
    });
    // The index is in number order: the matches come in the order they are
    // listed, so only the page's own are made into listings.
    if (numbered && !kin) {
        for (auto at = findFrom(searchKeys_, needle, 0); at != std::string::npos;) {
            const auto end = std::upper_bound(keyEnds_.begin(), keyEnds_.end(), at);
            take(static_cast<std::size_t>(end - keyEnds_.begin()), By::number);
            at = findFrom(searchKeys_, needle, *end + 1);  // the next number on
        }
    } else if (numbered) {
        // One pass for the number and its kin: where the number's rest
        // stands after the query's own code, or after a kindred one (kept
        // for after).
        std::vector<std::size_t> kindred;
        const std::string& rest = kin->rest;
        const auto after = [&](std::size_t at, const std::string& code) {
            return at >= code.size() &&
                   searchKeys_.compare(at - code.size(), code.size(), code) == 0;
        };
        for (auto at = findFrom(searchKeys_, rest, 0); at != std::string::npos;) {
            const auto end = std::upper_bound(keyEnds_.begin(), keyEnds_.end(), at);
            const auto document = static_cast<std::size_t>(end - keyEnds_.begin());
            const bool own = after(at, kin->code);
            if (!own && std::none_of(kin->kinCodes.begin(), kin->kinCodes.end(),
                                     [&](const std::string& code) { return after(at, code); })) {
                at = findFrom(searchKeys_, rest, at + 1);
                continue;
            }
            if (own)
                take(document, By::number);
            else
                kindred.push_back(document);
            at = findFrom(searchKeys_, rest, *end + 1);
        }
        for (const std::size_t document : kindred) take(document, By::kin);
    }
    const std::size_t byNumber = found.total;
    // Where no number matched, no title match was listed by its number.
    const std::vector<std::string> numberKeys =
        byNumber == 0 ? std::vector<std::string>{} : keys.all();
    const std::size_t pageEnd = first + std::min(count, SIZE_MAX - first);
    const auto ordered = [&] { return pageEnd > found.total ? pageEnd - found.total : 0; };
    if (words == nullptr) return found;
    LibraryStore::Reading reading = words->reading();
    const WordMatches titled = reading.titles(query);
    for (const std::size_t document : foundByWords(titled, numberKeys, {}, ordered()))
        take(document, By::title);
    found.byTitle = found.total - byNumber;
    // Then by the words of their texts, where found by nothing else, each
    // of the first shown with a passage.
    WordMatches texts = reading.texts(query);
    texts.leading.clear();  // a text that begins with the word is no better found
    const std::size_t byTitles = found.total;
    const std::size_t shownBefore = found.shown.size();
    for (const std::size_t document : foundByWords(texts, numberKeys, titled.docIDs, ordered()))
        take(document, By::text);
    found.byText = found.total - byTitles;
    constexpr std::size_t mostPassages = 10;  // each reads its document's text again
    for (std::size_t i = shownBefore; i < found.shown.size() && i < shownBefore + mostPassages;
         ++i) {
        Passage passage = reading.passage(shownDocIDs[i], query);
        found.shown[i].passage = std::move(passage.text);
        found.shown[i].passagePage = passage.page;
    }
    return found;
}

std::vector<std::size_t> LibraryIndex::foundByWords(const WordMatches& titled,
                                                    const std::vector<std::string>& numberKeys,
                                                    const std::vector<std::uint64_t>& listed,
                                                    std::size_t ordered) const {
    std::vector<std::size_t> found;
    // How each is listed, in one place for the sort: a title that begins
    // with the first word typed, then the newest, then in number order.
    struct Place {
        bool later;
        std::time_t modified;
        std::size_t at;
        bool operator<(const Place& other) const {
            if (later != other.later) return other.later;
            if (modified != other.modified) return modified > other.modified;
            return at < other.at;
        }
    };
    std::vector<Place> places;
    places.reserve(titled.docIDs.size());
    // Both in docID order: one walk along the index, which the processor
    // sees coming (a search for each, or a gallop, costs a guess gone
    // wrong and a cache miss each where a word is in thousands of titles).
    auto place = byDocID_.begin();
    auto leading = titled.leading.begin();
    auto already = listed.begin();
    for (const std::uint64_t docID : titled.docIDs) {
        while (place != byDocID_.end() && place->docID < docID) ++place;
        if (place == byDocID_.end()) break;
        if (place->docID != docID) continue;  // gone since the store heard of it
        while (already != listed.end() && *already < docID) ++already;
        if (already != listed.end() && *already == docID) continue;
        if (!numberKeys.empty()) {
            const std::size_t at = place->at;
            const std::size_t start = at == 0 ? 0 : keyEnds_[at - 1] + 1;
            const std::string_view key(searchKeys_.data() + start, keyEnds_[at] - start);
            if (std::any_of(numberKeys.begin(), numberKeys.end(), [&](const std::string& number) {
                    return key.find(number) != std::string_view::npos;
                }))
                continue;  // listed by its number already
        }
        while (leading != titled.leading.end() && *leading < docID) ++leading;  // a part of them
        const bool begins = leading != titled.leading.end() && *leading == docID;
        places.push_back({!begins, place->modified, place->at});
    }
    const auto sortedEnd =
        places.begin() + static_cast<std::ptrdiff_t>(std::min(ordered, places.size()));
    // The page's own picked out first, then put in order.
    std::nth_element(places.begin(), sortedEnd, places.end());
    std::sort(places.begin(), sortedEnd);
    found.reserve(places.size());
    for (const Place& place : places) found.push_back(place.at);
    return found;
}

std::optional<ListedDocument> LibraryIndex::find(std::string_view docID) const {
    const Document* document = documentWithDocID(docID);
    if (document == nullptr) return std::nullopt;
    return listed(*document, today());
}

std::optional<DocumentFile> LibraryIndex::file(std::string_view docID) const {
    auto opened = open(docID);
    if (!opened) return std::nullopt;
    return DocumentFile{.open = std::move(opened), .written = {}};
}

std::optional<OpenDocument> LibraryIndex::open(std::string_view docID) const {
    const Document* document = documentWithDocID(docID);
    if (document == nullptr) return std::nullopt;
    const DocumentRecord& record = *document->record;
    FileDescriptor file = openBeneath(record.relative);
    if (!file) return std::nullopt;
    struct stat status {};
    if (fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return OpenDocument{std::move(file), status, root_ / record.relative, record.number,
                        record.relative};
}

FileDescriptor LibraryIndex::openBeneath(const std::string& relative) const {
    FileDescriptor file = docsite::openBeneath(rootFd_->get(), relative);
    if (file || errno != ELOOP) return file;
    // The name is a link, as the walk allows: followed once, to where it
    // leads within the folder, never to a hidden place or out of it.
    char target[PATH_MAX];
    const ssize_t length = readlinkat(rootFd_->get(), relative.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return FileDescriptor();
    std::string_view to(target, static_cast<std::size_t>(length));
    fs::path within = fs::path(relative).parent_path();
    if (to.starts_with('/')) {
        const std::string& root = root_.native();
        if (!to.starts_with(root) || (to.size() > root.size() && to[root.size()] != '/'))
            return FileDescriptor();
        to.remove_prefix(std::min(to.size(), root.size() + 1));
        within.clear();
    }
    for (const auto& part : fs::path(to)) {
        const std::string& name = part.native();
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            if (within.empty()) return FileDescriptor();  // above the folder
            within = within.parent_path();
        } else if (name.starts_with('.')) {
            return FileDescriptor();  // hidden
        } else {
            within /= part;
        }
    }
    return within.empty() ? FileDescriptor()
                          : docsite::openBeneath(rootFd_->get(), within.native());
}

std::size_t LibraryIndex::skipped(Skipped::Why why) const {
    return static_cast<std::size_t>(std::count_if(
        skipped_.begin(), skipped_.end(), [why](const Skipped& s) { return s.why == why; }));
}

LibraryIndex indexFolder(const fs::path& folder, const std::atomic<bool>* cancelled,
                         FolderWatch* watch) {
    return LibraryIndex(FolderReading(folder, cancelled, watch));
}

void LibraryIndex::giveDocIDs() {
    auto& documents = documents_;
    std::vector<std::pair<std::uint64_t, std::size_t>> byDocID;
    byDocID.reserve(documents.size());
    for (std::size_t i = 0; i < documents.size(); ++i) {
        documents[i].docID = docIDOf(documents[i].record->relative, 0);
        byDocID.emplace_back(documents[i].docID, i);
    }
    std::sort(byDocID.begin(), byDocID.end());
    const auto same = [](const auto& a, const auto& b) { return a.first == b.first; };
    if (std::adjacent_find(byDocID.begin(), byDocID.end(), same) == byDocID.end()) return;
    // Two paths with one docID, hardly ever: in path order, the first keeps
    // it and each later one tries again with a salt.
    std::vector<std::size_t> inPathOrder(documents.size());
    std::iota(inPathOrder.begin(), inPathOrder.end(), std::size_t{0});
    std::sort(inPathOrder.begin(), inPathOrder.end(), [&](std::size_t a, std::size_t b) {
        return documents[a].record->relative < documents[b].record->relative;
    });
    std::unordered_set<std::uint64_t> taken;
    for (const std::size_t i : inPathOrder) {
        int attempt = 0;
        while (!taken.insert(documents[i].docID).second)
            documents[i].docID = docIDOf(documents[i].record->relative, ++attempt);
    }
}

}  // namespace osmerin::docsite
