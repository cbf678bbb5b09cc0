#include "docsite/library/library.h"

#include <algorithm>
#include <future>
#include <tuple>
#include <utility>

#include "docsite/library/folder_access.h"
#include "docsite/library/snapshot_folder.h"
#include "docsite/names/standard_number.h"

namespace osmerin::docsite {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;

// How often a folder that is heard of is looked at all the same: no watch
// tells of it removed while the site holds it open.
constexpr auto stillThere = std::chrono::seconds(1);

Clock::time_point earliest(Clock::time_point a, std::optional<Clock::time_point> b) {
    return b ? std::min(a, *b) : a;
}

}  // namespace

Library::Library(fs::path folder, LibrarySettings settings)
    : folder_(std::move(folder)),
      name_(folderNameOf(folder_)),
      settings_(std::move(settings)),
      shelf_(
          settings_.reader.fullProgram.empty() ? StatusShelf::ReadSheet()
                                               : [this](int file) { return readSheet(file); },
          [this] { queue_.wake(); }) {
    if (!settings_.reader.program.empty() || settings_.read) {
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned readers =
            settings_.readers != 0 ? settings_.readers : std::max(1U, cores > 1 ? cores - 1 : 1U);
        pool_ = std::make_unique<ReadingPool>(
            readers, [this](const ReadingJob& job) { return read(job); }, [this] { queue_.wake(); },
            [this](const std::string& why) {
                if (settings_.tell)
                    settings_.tell("cannot start the document reader " +
                                   settings_.reader.program.native() + " (" + why +
                                   "); documents are found by their names alone");
            });
    }
    watcher_ = std::thread([this] { watch(); });
}

Library::~Library() {
    stop();
    watcher_.join();
    pool_.reset();
}

void Library::stop() {
    if (pool_) pool_->stop();
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
        cancelled_ = true;
    }
    cancelled_.notify_all();
    queue_.stop();
    indexed_.notify_all();
}

std::shared_ptr<const LibraryDocuments> Library::index(std::chrono::milliseconds patience) const {
    std::unique_lock lock(mutex_);
    indexed_.wait_for(lock, patience, [this] { return index_ != nullptr || stop_; });
    return index_;
}

void Library::watch() {
    // Opened beside the first reading: a restart reads what the store holds
    // while the folder is walked, and number search waits for neither.
    auto opening = std::async(std::launch::async, [this] {
        return std::make_shared<LibraryStore>(settings_.store, settings_.tell,
                                              [this] { queue_.wake(); });
    });
    for (bool first = true; !cancelled_; first = false) {
        FolderWatch folderWatch;
        FolderReading reading(folder_, &cancelled_, &folderWatch);
        if (first) {
            store_ = opening.get();
            stored_ = store_->takeOpened();
            for (StoredReading& read : store_->takeReadings()) readings_.keep(std::move(read));
        }
        auto fresh =
            std::make_shared<const LibraryIndex>(reading, readingsListed(), shelf_.lists(reading));
        if (first && settings_.firstRead && !cancelled_) settings_.firstRead(*fresh);
        if (publish(fresh)) store(*fresh);
        if (!followChanges(reading, folderWatch)) return;
    }
}

bool Library::followChanges(FolderReading& reading, FolderWatch& watch) {
    // While the watch hears every change, each is read on its own; else the
    // folder is looked at every `interval`, and read whole when it changed.
    const bool hearing = watch.complete() && reading.problem().empty();
    const auto every = hearing ? std::chrono::milliseconds(stillThere) : settings_.interval;
    auto nextLook = Clock::now() + every;
    for (;;) {
        auto until = earliest(nextLook, storeDue());
        if (pool_) until = earliest(until, pool_->due());
        until = earliest(until, snapshotDue_);
        const auto heard = queue_.wait(hearing ? &watch : nullptr, until);
        if (heard.stop) return false;
        if (heard.changes.whole) return true;
        const auto now = Clock::now();
        if (now >= nextLook) {
            if (hearing ? reading.replaced(folder_) : reading.changedOnDisk(folder_)) return true;
            nextLook = now + every;
        }
        if (const auto due = storeDue(); due && *due <= now) storeAgain();
        if (const auto due = pool_ ? pool_->due() : std::nullopt; due && *due <= now)
            takeReadings(reading);
        if (snapshotDue_ && *snapshotDue_ <= now) writeSnapshot(reading);
        if (heard.changes.names.empty() && !shelf_.arrived()) continue;
        if (reading.replaced(folder_)) return true;
        for (const auto& [folder, name] : heard.changes.names)
            reading.reread(folder, name, &cancelled_, &watch);
        auto fresh =
            std::make_shared<const LibraryIndex>(reading, readingsListed(), shelf_.lists(reading));
        if (publish(fresh)) store(*fresh);
    }
}

bool Library::publish(std::shared_ptr<const LibraryIndex> fresh) {
    bool taken;
    bool sayKept = false;
    {
        const std::lock_guard lock(mutex_);
        // A walk cut short never replaces a whole reading; a folder that is
        // gone or closed to the site does.
        taken = !index_ || !fresh->cutShort() || !index_->problem().empty();
        if (taken) {
            index_ = std::make_shared<const LibraryDocuments>(fresh, store_);
            ++generation_;
        }
        // Said once, not at every try while the trouble lasts.
        sayKept = !taken && !std::exchange(keptWhole_, true);
        if (taken) keptWhole_ = false;
        indexed_.notify_all();
    }
    if (sayKept && settings_.tell)
        settings_.tell("could not read " + folder_.native() + " whole (" + fresh->problem() +
                       "); the last whole reading is served until it can be");
    return taken;
}

std::uint64_t Library::generation() const {
    const std::lock_guard lock(mutex_);
    return generation_;
}

std::uint64_t Library::nextGeneration(std::uint64_t seen,
                                      std::chrono::milliseconds patience) const {
    std::unique_lock lock(mutex_);
    indexed_.wait_for(lock, patience, [&] { return generation_ > seen || stop_; });
    return generation_;
}

std::optional<Clock::time_point> Library::storeDue() const {
    if (store_->damaged()) return Clock::time_point{};  // at once
    if (store_->whole(std::chrono::milliseconds(0))) return std::nullopt;
    return lastStored_ + std::chrono::seconds(5);
}

void Library::storeAgain() {
    std::shared_ptr<const LibraryDocuments> published;
    {
        const std::lock_guard lock(mutex_);
        published = index_;
    }
    if (published) store(published->index());
}

void Library::store(const LibraryIndex& published) {
    // A folder that could not be read keeps what was stored of it, for when
    // it can be again.
    if (!published.problem().empty()) return;
    // Numbers are searched at once; titles from when this is done.
    std::vector<StoredDocument> now;
    now.reserve(published.size());
    published.forEachByDocID([&](const LibraryIndex::Document& document) {
        now.push_back({document.docID, document.record->identity});
    });
    const auto put = [&] {
        std::vector<LibraryStore::Put> changed;
        std::vector<std::uint64_t> removed;
        auto was = stored_.begin();
        published.forEachByDocID([&](const LibraryIndex::Document& document) {
            const DocumentRecord& record = *document.record;
            for (; was != stored_.end() && was->docID < document.docID; ++was)
                removed.push_back(was->docID);
            const bool same = was != stored_.end() && was->docID == document.docID &&
                              was->identity == record.identity;
            if (was != stored_.end() && was->docID == document.docID) ++was;
            if (!same)
                changed.push_back(
                    {{document.docID, record.identity}, record.relative, record.title});
        });
        for (; was != stored_.end(); ++was) removed.push_back(was->docID);
        const bool kept = store_->update(changed, removed);
        return std::pair{kept, changed.size()};
    };
    auto [kept, changed] = put();
    // A store that failed holds none of it, or was made anew, empty:
    // everything goes in again, and if that fails too, at the next change.
    if (!kept) {
        stored_.clear();
        readings_.clear();  // the store made anew holds none
        std::tie(kept, changed) = put();
    }
    stored_ = kept ? std::move(now) : std::vector<StoredDocument>{};
    lastStored_ = Clock::now();
    if (!kept) return;  // the store said why, and searches say it
    if (!storedOnce_ && settings_.tell)
        settings_.tell("the titles of " + std::to_string(published.size()) +
                       " documents are searched; " + std::to_string(changed) +
                       " of them were stored anew in " + store_->path().native());
    storedOnce_ = true;
    snapshotChanged();
    askForReadings(published);
    store_->mergeWordIndexes(&cancelled_);
}

void Library::askForReadings(const LibraryIndex& published) {
    if (!pool_ || pool_->broken()) return;
    // What is to be read now, in the order listed; a document that went or
    // was read meanwhile is no longer asked for.
    std::vector<ReadingJob> jobs;
    for (const auto& document : published.documents()) {
        const DocumentRecord& record = *document.record;
        if (isReadableFormat(record.relative) && !readings_.holds(document.docID, record))
            jobs.push_back({document.docID, record.identity});
    }
    pool_->ask(jobs);
}

std::optional<ReadOutcome> Library::read(const ReadingJob& job) {
    // The file the index opens, as safely as a download does; one changed
    // since it was asked for is asked for again as it is now.
    const auto published = index(std::chrono::milliseconds(0));
    if (!published || cancelled_) return std::nullopt;
    auto opened = published->open(std::to_string(job.docID));
    if (!opened || identityOf(opened->status) != job.identity) return std::nullopt;
    if (settings_.read) return settings_.read(opened->file.get(), cancelled_);
    return readInReader(opened->file.get(), settings_.reader, &cancelled_);
}

SheetOutcome Library::readSheet(int file) const {
    if (cancelled_) return {.startFailed = true};
    return readSheetInReader(file, settings_.reader, &cancelled_);
}

DocumentReadings* Library::readingsListed() {
    return !pool_ || pool_->broken() ? nullptr : &readings_;
}

void Library::takeReadings(const FolderReading& reading) {
    auto [done, more] = pool_->take();
    if (done.empty()) return;
    std::vector<LibraryStore::PutReading> put(done.size());
    for (std::size_t i = 0; i < done.size(); ++i) {
        ReadOutcome& outcome = done[i].outcome;
        StoredReading& stored = put[i].reading;
        stored = {.docID = done[i].job.docID,
                  .identity = done[i].job.identity,
                  .readerVersion = readerVersion,
                  .failure = outcome.failure};
        if (outcome.read) {
            stored.number = outcome.read->number;
            stored.title = outcome.read->title;
            stored.byOcr = outcome.read->byOcr;
            stored.facts = coverFactsText(outcome.read->facts);
            put[i].text = std::move(outcome.read->text);
            // Where a passage stands is told by the pages' ends.
            blankControls(put[i].text, true);
        }
        readings_.keep(stored);
    }
    auto fresh =
        std::make_shared<const LibraryIndex>(reading, readingsListed(), shelf_.lists(reading));
    // Stored with the title each is listed by now, so that its words find
    // it; not where the file went or changed meanwhile.
    std::erase_if(put, [&](LibraryStore::PutReading& each) {
        const auto* document = fresh->documentWithDocID(each.reading.docID);
        if (document == nullptr || document->record->identity != each.reading.identity) return true;
        each.title = document->record->title;
        return false;
    });
    if (store_->putReadings(put) && !put.empty()) snapshotChanged();
    // One line when a round of reading ends; the pages show its progress.
    if (settings_.tell && !more) {
        const ReadingProgress progress = fresh->readingProgress();
        settings_.tell("read the pages of " + std::to_string(progress.read) + " of " +
                       std::to_string(progress.readable) + " documents; " +
                       std::to_string(fresh->unread().size()) + " could not be read");
    }
    publish(fresh);
    if (more) return;
    // What changed while it was read is read again as it is now.
    askForReadings(*fresh);
    store_->mergeWordIndexes(&cancelled_);
}

void Library::snapshotChanged() {
    if (settings_.snapshots.empty() || snapshotDue_) return;
    // Written again no sooner than a few times what the last one took, so
    // that a large store's snapshots leave the watcher time for changes.
    snapshotDue_ = std::max(Clock::now(), lastSnapshot_ + snapshotGap_);
}

void Library::writeSnapshot(const FolderReading& reading) {
    snapshotDue_.reset();
    // Only a whole reading with every title stored; the next storing asks
    // again.
    if (reading.cutShort() || !reading.problem().empty() ||
        !store_->whole(std::chrono::milliseconds(0)))
        return;
    Editions::Lists lists;
    {
        const std::lock_guard lock(mutex_);
        if (index_) lists = index_->index().editions().lists();
    }
    const bool first = lastSnapshot_ == Clock::time_point{};
    const auto start = Clock::now();
    const std::string why =
        osmerin::docsite::writeSnapshot(settings_.snapshots, SnapshotClock::now(), *store_, reading,
                                        lists, readingsListed() != nullptr);
    lastSnapshot_ = Clock::now();
    snapshotGap_ = std::max<Clock::duration>(std::chrono::seconds(1), 4 * (lastSnapshot_ - start));
    if (!why.empty()) {
        // Tried again after a while: a full disk empties in time.
        snapshotDue_ =
            lastSnapshot_ + std::max<Clock::duration>(snapshotGap_, std::chrono::seconds(10));
        if (!std::exchange(snapshotFailed_, true) && settings_.tell)
            settings_.tell("cannot write a snapshot in " + settings_.snapshots.native() + " (" +
                           why + "); replicas serve the last one until it can be");
        return;
    }
    if ((first || snapshotFailed_) && settings_.tell)
        settings_.tell("a snapshot of the library is kept in " + settings_.snapshots.native() +
                       " for replicas, anew after each change");
    snapshotFailed_ = false;
}

}  // namespace osmerin::docsite
