// A library's snapshots, as its indexing site writes them and replicas
// serve them: the same answers without the folder walked, a bad snapshot
// refused while the last good one is served, and old ones removed only
// when nobody holds them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "docsite/library/library.h"
#include "docsite/library/replica.h"
#include "docsite/library/snapshot_folder.h"
#include "docsite/text/encodings.h"
#include "docsite/web/site_server.h"
#include "site/addresses.h"
#include "tests/support/fake_reader.h"
#include "tests/support/http_exchange.h"
#include "tests/support/library_settings.h"
#include "tests/support/running_site.h"
#include "tests/support/temp_folder.h"

namespace osmerin::docsite {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Parent folders are made as needed and a file already there is replaced. The stream is a
// temporary, so it is flushed and closed at the end of the statement and the content is in the
// file when this returns.
void write(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The documents a replica serves once `holds` them, waiting on each
// snapshot it serves or refuses.
std::shared_ptr<const Documents> servedOnce(const Replica& replica,
                                            const std::function<bool(const Documents&)>& holds) {
    // A steady clock, so that a change of the wall clock neither shortens nor stretches the 20
    // seconds.
    const auto until = std::chrono::steady_clock::now() + 20s;
    // The count is taken before the documents are looked at. A change arriving between the look
    // and the wait is then already newer than `seen`, and is not waited past.
    for (std::uint64_t seen = replica.changes();;) {
        const auto documents = replica.documents(0ms);
        if (documents && holds(*documents)) return documents;
        // Looked at after the documents, so they are tested at least once. A caller gets null when
        // time runs out and must check for it before use.
        if (std::chrono::steady_clock::now() >= until) return nullptr;
        seen = replica.nextChange(seen, 1s);
    }
}

// A copy of `snapshot` under a newer snapshot's name, made `later` after
// it, changed by `spoil`.
std::string copiedLater(const fs::path& folder, const std::string& snapshot,
                        std::chrono::seconds later,
                        const std::function<void(const fs::path&)>& spoil) {
    // The name alone says how new a copy is, so callers raise `later` from one copy to the next
    // for each to count as newer.
    const std::string name = snapshotName(SnapshotClock::now() + later);
    // The copy is made and spoilt under a name starting with a dot, which a replica passes over,
    // and then renamed within the same folder. The rename is one step, so the replica finds the
    // copy finished or not at all.
    const fs::path partial = folder / ("." + name);
    fs::copy_file(folder / snapshot, partial);
    spoil(partial);
    fs::rename(partial, folder / name);
    return name;
}

// `sql` may hold several statements separated by semicolons, run in order. A failed ASSERT leaves
// only this function, not the test that called it.
void runSql(const fs::path& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // EXPECT rather than ASSERT, so that the connection is closed even where the statement fails.
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Each test gets a library folder of its own with a running Library that writes snapshots of it,
// and makes the replicas it needs with replicaOf. Tests that make their own snapshots first reset
// `library_`, since one more from the library could take the place of theirs.
class Snapshots : public ::testing::Test {
  protected:
    void SetUp() override {
        // Named as people name them: a cover read for a scan, a GB18030
        // name, a folder of its own, a hidden file, and a status list.
        write(folder() / "scan0001.pdf", "GB/T 1.1-2020|标准化工作导则|锅炉给水的溶解氧应低于限值");
        write(folder() / "GB 50016-2014 建筑设计防火规范.pdf", "no cover");
        // These bytes are not valid UTF-8, so the name has to be carried as bytes from the folder
        // through the snapshot and back to the file.
        write(folder() / "GB 3-2000 \xB7\xC0\xBB\xF0.pdf", "no cover");
        write(folder() / "规范" / "JGJ 3-2010 高层建筑混凝土结构技术规程.pdf", "no cover");
        write(folder() / ".hidden.pdf", "");
        // Two rows under a heading: one edition in force that replaces another, one withdrawn that
        // replaces nothing. The first test looks for both rows and for the withdrawn status.
        write(folder() / "状态.csv",
              "标准号,状态,代替\nGB 50016-2014,现行,GB 50016-2006\nGB 3-2000,废止,\n");
        // Looking every 50 ms lets a file added during a test reach a snapshot soon.
        LibrarySettings settings = testing::lookedAtEvery(50ms);
        settings.readers = 1;
        // A file's own content is taken as what its cover says, so plain text files do for PDFs,
        // and 溶解氧 is found by text in the first of them.
        settings.read = [](int fd, const std::atomic<bool>&) {
            return testing::coverOf(testing::contentOf(fd));
        };
        settings.snapshots = snapshots();
        // Made last, when the files are written and the settings complete, since the settings are
        // moved into it.
        library_ = std::make_unique<Library>(folder(), std::move(settings));
    }

    fs::path folder() const { return scratch_.path() / "library"; }
    // Named with what a file's URI would read otherwise.
    fs::path snapshots() const { return scratch_.path() / "快照 #1?%41"; }
    // `folder` hides the method of that name here: it is where the replica sends files from, while
    // snapshots always come from snapshots(). That folder is created first because the library may
    // not have written to it yet.
    std::unique_ptr<Replica> replicaOf(const fs::path& folder) {
        fs::create_directories(snapshots());
        return std::make_unique<Replica>(snapshots(), folder,
                                         ReplicaSettings{.interval = 20ms, .tell = {}});
    }
    // Served once its pages are read, as the library has them.
    static std::shared_ptr<const Documents> allRead(const Replica& replica) {
        // A snapshot with nothing readable counted yet would have 0 read of 0 readable and pass as
        // finished, so at least one readable document is asked for.
        return servedOnce(replica, [](const Documents& documents) {
            const auto progress = documents.readingProgress();
            return progress.readable > 0 && progress.read == progress.readable;
        });
    }

    // Declared before `library_`, so it is destroyed after it: the library stops before the folder
    // it works in goes.
    const testing::TempFolder scratch_{"osmerin-snapshots"};
    // Held by pointer so that a test can stop the library early with reset() while its files and
    // snapshots stay.
    std::unique_ptr<Library> library_;
};

TEST_F(Snapshots, AReplicaAnswersAsTheIndexingSiteDoes) {
    const auto replica = replicaOf(folder());
    const auto served = allRead(*replica);
    ASSERT_NE(served, nullptr);
    // The two sides are compared only once the library's own index has read its pages too. Before
    // that, searches by text and passages could differ for no fault of the snapshot.
    ASSERT_TRUE(testing::eventually(*library_, [&] {
        const auto progress = library_->index()->readingProgress();
        return progress.read == progress.readable;
    }));
    const auto indexed = library_->index();
    // Numbers with and without their prefix, words from a title, a word found only in a cover's
    // text, and a document in a folder of its own.
    for (const char* typed : {"GB/T 1.1", "50016", "GB 3", "溶解氧", "建筑", "JGJ"}) {
        SCOPED_TRACE(typed);
        const auto want = indexed->search(readQuery(typed), 0, 20);
        const auto got = served->search(readQuery(typed), 0, 20);
        // Two empty results would be equal and prove nothing.
        ASSERT_GT(want.total, 0u);
        // ASSERT, because the loop below reads `got.shown` at positions counted from `want.shown`;
        // with unequal results it could read past the end.
        ASSERT_EQ(got.total, want.total);
        EXPECT_EQ(got.byText, want.byText);
        for (std::size_t at = 0; at < want.shown.size(); ++at) {
            EXPECT_EQ(got.shown[at].docID, want.shown[at].docID);
            EXPECT_EQ(got.shown[at].number, want.shown[at].number);
            EXPECT_EQ(got.shown[at].title, want.shown[at].title);
            EXPECT_EQ(got.shown[at].status, want.shown[at].status);
            EXPECT_EQ(got.shown[at].passage, want.shown[at].passage);
            EXPECT_EQ(got.shown[at].path, want.shown[at].path);
        }
    }
    // What is not served, the status lists and their editions, alike.
    ASSERT_EQ(served->skipped().size(), indexed->skipped().size());
    // Compared position by position, so the order has to be the same too. The sizes were asserted
    // equal just above.
    for (std::size_t at = 0; at < indexed->skipped().size(); ++at)
        EXPECT_EQ(served->skipped()[at].path, indexed->skipped()[at].path);
    ASSERT_EQ(served->editions()->lists().size(), 1u);
    // The heading line of the list is not counted as a row.
    EXPECT_EQ(served->editions()->lists()[0]->list.rows.size(), 2u);
    EXPECT_EQ(served->editions()->lists()[0]->list.rows[0].facts.replaces,
              indexed->editions()->lists()[0]->list.rows[0].facts.replaces);
    // The GB18030 name's file is sent from the folder, as the site sends it.
    const auto gb = served->search(readQuery("GB 3-2000"), 0, 1);
    ASSERT_EQ(gb.total, 1u);
    // The status comes from the list's row for GB 3-2000, not from the file, so it shows that
    // editions and documents are joined on the replica as well.
    EXPECT_EQ(*gb.shown[0].status, EditionStatus::withdrawn);
    const auto file = served->file(gb.shown[0].docID);
    // Two things are asked: that the document is known, and that its file could be opened in the
    // folder.
    ASSERT_TRUE(file && file->open);
    EXPECT_EQ(file->open->relative, "GB 3-2000 \xB7\xC0\xBB\xF0.pdf");
    EXPECT_EQ(replica->snapshot()->refused, "");
    EXPECT_TRUE(isSnapshotName(replica->snapshot()->name));
}

TEST_F(Snapshots, TheFolderIsOnlyWhereFilesAreSentFrom) {
    // Waits until a snapshot with the pages read exists. This first replica is a temporary and is
    // gone by the next statement.
    ASSERT_NE(allRead(*replicaOf(folder())), nullptr);
    // Another folder with one of the files: the snapshot says what is
    // listed, and only what is there is sent.
    const fs::path elsewhere = scratch_.path() / "elsewhere";
    // One of the library's four documents is copied, with other content, under the same relative
    // path.
    write(elsewhere / "规范" / "JGJ 3-2010 高层建筑混凝土结构技术规程.pdf", "copy");
    const auto replica = replicaOf(elsewhere);
    const auto served = allRead(*replica);
    ASSERT_NE(served, nullptr);
    // All of the library's documents are listed though this folder has one, so the listing comes
    // from the snapshot and not from a walk.
    EXPECT_EQ(served->size(), library_->index()->size());
    const auto there = served->search(readQuery("JGJ 3"), 0, 1);
    const auto gone = served->search(readQuery("GB 50016"), 0, 1);
    ASSERT_EQ(there.total, 1u);
    ASSERT_EQ(gone.total, 1u);
    EXPECT_TRUE(served->file(there.shown[0].docID)->open);
    // For a document listed but not in the folder, file() gives nothing at all, rather than a file
    // that is not open.
    EXPECT_FALSE(served->file(gone.shown[0].docID));
}

TEST_F(Snapshots, ABadSnapshotIsRefusedAndTheLastGoodOneServed) {
    const auto replica = replicaOf(folder());
    const auto good = allRead(*replica);
    ASSERT_NE(good, nullptr);
    const std::string served = replica->snapshot()->name;
    // Asks for no results to show, as only the total is compared below.
    const std::size_t documents = good->search(readQuery("GB"), 0, 0).total;
    // No more snapshots of the library's own meanwhile.
    library_.reset();
    // `spoil` is run on the hidden copy before it gets its name, and `why` is a piece of the
    // reason the replica has to give.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;
        const char* why;
    };
    const Case cases[] = {
        {"copied in part",
         [](const fs::path& path) { fs::resize_file(path, fs::file_size(path) / 2); }, "不完整"},
        {"damaged pages",
         [](const fs::path& path) {
             // Every page past the first, overwritten.
             std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
             // The first 4096 bytes and the file's length are kept, so neither the start of the
             // file nor its size gives the damage away. Opening for both reading and writing keeps
             // the stream from emptying the file.
             file.seekp(4096);
             const std::string junk(fs::file_size(path) - 4096, '\xA5');
             file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
         },
         "已损坏"},
        {"a store of another version",
         [](const fs::path& path) { runSql(path, "PRAGMA user_version = 3"); }, "版本不同"},
        {"a listing of another version",
         [](const fs::path& path) { runSql(path, "UPDATE snapshot SET format = 99"); }, "版本不同"},
        {"no store at all", [](const fs::path& path) { write(path, "GB 1-2000\n"); },
         "不是索引快照"},
    };
    // Ten seconds more for each case, so each copy is newer than the one refused before it. The
    // five cases use 10 s to 50 s and leave 60 s for the copies made after the loop.
    std::chrono::seconds later = 10s;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        // Taken before the copy appears, so that its refusal counts as a change after `seen`
        // however quickly it comes.
        const auto seen = replica->changes();
        const std::string name = copiedLater(snapshots(), served, later, each.spoil);
        later += 10s;
        // The result is not looked at: if nothing changed within 10 s, the checks on `refused` and
        // `why` below fail.
        replica->nextChange(seen, 10s);
        const auto state = replica->snapshot();
        EXPECT_EQ(state->refused, name);
        EXPECT_NE(state->why.find(each.why), std::string::npos) << state->why;
        // The last good one, whole, all the while.
        EXPECT_EQ(state->name, served);
        // A search, not just the name, shows that the last good store can still be read after each
        // refusal.
        EXPECT_EQ(replica->documents(0ms)->search(readQuery("GB"), 0, 0).total, documents);
    }
    // Pages say so beside which snapshot they come from.
    const testing::RunningSite site(*replica);
    const auto home = testing::get(site.port(), "/");
    ASSERT_TRUE(home);
    const std::string page = utf8OrGb18030Text(home->body);
    EXPECT_NE(page.find(served), std::string::npos);
    EXPECT_NE(page.find("无法使用"), std::string::npos);
    // A whole one older than the newest refused is served, the refused one
    // still named; then a whole newest one.
    const auto seen = replica->changes();
    // With `later` at 60 s, the spoilt copy is named for 70 s ahead, the whole one after it for 60
    // s, and the mended one for 80 s. The whole one thus lies between the one served and the one
    // refused.
    const std::string spoilt = copiedLater(snapshots(), served, later + 10s, cases[0].spoil);
    replica->nextChange(seen, 10s);
    const std::string between = copiedLater(snapshots(), served, later, [](const fs::path&) {});
    // The documents are ignored and the replica's state asked instead. Both conditions must hold
    // together: the older whole copy is served and the newer spoilt one is still named.
    const auto took = servedOnce(*replica, [&](const Documents&) {
        return replica->snapshot()->name == between && replica->snapshot()->refused == spoilt;
    });
    EXPECT_NE(took, nullptr) << replica->snapshot()->name << " " << replica->snapshot()->refused;
    const std::string mended =
        copiedLater(snapshots(), served, later + 20s, [](const fs::path&) {});
    EXPECT_NE(
        servedOnce(*replica, [&](const Documents&) { return replica->snapshot()->name == mended; }),
        nullptr);
    // Nothing newer than the one served is refused now, so the refusal is no longer shown.
    EXPECT_EQ(replica->snapshot()->refused, "");
}

TEST_F(Snapshots, APathOutOfTheFolderIsNoDocument) {
    const auto replica = replicaOf(folder());
    ASSERT_NE(allRead(*replica), nullptr);
    const std::string served = replica->snapshot()->name;
    // Stopped first, or a new snapshot of its own could replace the altered copy and bring the
    // true paths back.
    library_.reset();
    const auto seen = replica->changes();
    // One entry gets a folder that leads out, the other a name that does. SQLite never finds a
    // TEXT value equal to a BLOB, hence the CASTs in the conditions.
    copiedLater(snapshots(), served, 10s, [](const fs::path& path) {
        runSql(path,
               "UPDATE entries SET folder = '..' WHERE name = CAST('GB 50016-2014 "
               "建筑设计防火规范.pdf' AS BLOB);"
               "UPDATE entries SET name = CAST('../../etc/passwd' AS BLOB)"
               " WHERE folder = CAST('规范' AS BLOB)");
    });
    const auto documents = servedOnce(*replica, [](const Documents& documents) {
        return documents.search(readQuery("GB 50016"), 0, 0).total == 0;
    });
    ASSERT_NE(documents, nullptr) << replica->snapshot()->why;
    // One change only: the altered copy was taken as it is, leaving the two entries out, and not
    // refused as a whole.
    EXPECT_EQ(replica->changes(), seen + 1);
    EXPECT_EQ(documents->search(readQuery("JGJ 3"), 0, 0).total, 0u);
    std::size_t outside = 0;
    // Adds one for each entry skipped for lying outside; those skipped for another reason add
    // nothing.
    for (const SkippedFile& skipped : documents->skipped())
        outside += skipped.why == SkippedFile::outside;
    EXPECT_EQ(outside, 2u);
}

TEST_F(Snapshots, SearchesGoOnWhileSnapshotsAreSwapped) {
    const auto replica = replicaOf(folder());
    const auto first = allRead(*replica);
    ASSERT_NE(first, nullptr);
    const std::string served = replica->snapshot()->name;
    const std::size_t byNumber = first->search(readQuery("GB"), 0, 0).total;
    const std::size_t byText = first->search(readQuery("溶解氧"), 0, 0).total;
    // From here on the swaps below are the only new snapshots, and the totals noted above hold for
    // each, as all are copies of the same one.
    library_.reset();
    std::atomic<bool> done = false;
    std::atomic<int> searches = 0;
    std::atomic<int> wrong = 0;
    std::vector<std::thread> searching;
    for (int k = 0; k < 4; ++k)
        searching.emplace_back([&] {
            // The documents are asked for anew each round and held by a shared pointer until its
            // end, so a swap in the middle of a round cannot take them away.
            while (!done) {
                const auto documents = replica->documents(0ms);
                std::string why;
                // The null check comes first, as the rest uses the documents. No waiting is
                // allowed, so a moment without a ready store during a swap counts as wrong.
                if (!documents || !documents->searchable(0ms, why) ||
                    documents->search(readQuery("GB"), 0, 5).total != byNumber ||
                    documents->search(readQuery("溶解氧"), 0, 5).total != byText)
                    ++wrong;
                ++searches;
            }
        });
    // Named 61 s to 70 s ahead, each newer than the one before, and each is waited for so that
    // none of the ten is skipped.
    for (int swap = 1; swap <= 10; ++swap) {
        const auto seen = replica->changes();
        const std::string name =
            copiedLater(snapshots(), served, 60s + swap * 1s, [](const fs::path&) {});
        replica->nextChange(seen, 10s);
        // EXPECT and not ASSERT: returning here would destroy threads still running, which ends
        // the whole program.
        EXPECT_EQ(replica->snapshot()->name, name);
    }
    done = true;
    for (std::thread& thread : searching) thread.join();
    // Without this, no wrong answers could also mean that no search was made.
    EXPECT_GT(searches, 0);
    EXPECT_EQ(wrong, 0);
}

TEST_F(Snapshots, AnOldSnapshotGoesOnlyOnceNobodyHoldsIt) {
    const auto replica = replicaOf(folder());
    ASSERT_NE(allRead(*replica), nullptr);
    const std::string first = replica->snapshot()->name;
    // Held here as a replica holds it: the snapshots after it leave it be.
    std::string why;
    auto held = openSnapshot(snapshots(), first, why);
    ASSERT_TRUE(held) << why;
    // The library is left running here. A new file in its folder leads it to write a new snapshot,
    // and the file is found once the replica has taken that one.
    const auto newOne = [&](const std::string& number) {
        write(folder() / (number + " 新.pdf"), "no cover");
        return servedOnce(*replica, [&](const Documents& documents) {
                   return documents.search(readQuery(number), 0, 0).total == 1;
               }) != nullptr;
    };
    ASSERT_TRUE(newOne("GB 7-2000"));
    EXPECT_NE(replica->snapshot()->name, first);
    // The replica has moved on to a newer snapshot, so `held` is what keeps this one.
    EXPECT_TRUE(fs::exists(snapshots() / first));
    // Let go of, it goes with the next snapshot; the one served stays.
    held.reset();
    // Letting go removes nothing by itself, so another snapshot has to be written before the old
    // one can be expected gone.
    ASSERT_TRUE(newOne("GB 8-2000"));
    EXPECT_FALSE(fs::exists(snapshots() / first));
    EXPECT_TRUE(fs::exists(snapshots() / replica->snapshot()->name));
}

TEST_F(Snapshots, ASnapshotRemovedWhileServedIsReadAllTheSame) {
    const auto replica = replicaOf(folder());
    ASSERT_NE(allRead(*replica), nullptr);
    library_.reset();
    std::string why;
    // Held by the test itself, apart from the replica, so that its connection can be kept busy.
    const auto opened = openSnapshot(snapshots(), replica->snapshot()->name, why);
    ASSERT_TRUE(opened) << why;
    const Query query = readQuery("溶解氧");
    // Its one connection busy, and its file removed (as rsync --delete
    // would): another search reads through that one once it is free.
    auto busy = std::make_unique<LibraryStore::Reading>(opened->store->reading());
    ASSERT_EQ(busy->texts(query).docIDs.size(), 1u);
    // On POSIX systems a removed file stays readable through descriptors already open, but cannot
    // be opened again by name. A second connection made now would fail.
    fs::remove(snapshots() / opened->name);
    // Run on a thread of its own at once. A deferred call would start only at get(), after the
    // connection was freed, and would test nothing.
    auto other = std::async(std::launch::async, [&] {
        auto reading = opened->store->reading();
        return reading.texts(query).docIDs.size();
    });
    // Asked for while the first is busy, unless this thread is slow.
    other.wait_for(200ms);
    busy.reset();
    // The search gives the same one document as before the file was removed.
    EXPECT_EQ(other.get(), 1u);
}

TEST_F(Snapshots, AFolderNotThereYetIsServedOnceItIs) {
    // Leaves a finished snapshot behind before the library is stopped and its folder is moved.
    ASSERT_NE(allRead(*replicaOf(folder())), nullptr);
    library_.reset();
    // A share not yet mounted: the snapshot is served, and says so.
    const fs::path later = scratch_.path() / "mounted later";
    const auto replica = replicaOf(later);
    const auto lacking = servedOnce(*replica, [](const Documents&) { return true; });
    ASSERT_NE(lacking, nullptr);
    EXPECT_NE(lacking->problem(), "");
    const std::string served = replica->snapshot()->name;
    const auto seen = replica->changes();
    // A rename puts the whole folder in place in one step, so it is never seen half filled.
    fs::rename(folder(), later);
    replica->nextChange(seen, 10s);
    const auto documents = replica->documents(0ms);
    EXPECT_EQ(documents->problem(), "");
    // The same snapshot as before, so the change counted was the folder appearing and not a new
    // listing.
    EXPECT_EQ(replica->snapshot()->name, served);
    const auto found = documents->search(readQuery("JGJ 3"), 0, 1);
    ASSERT_EQ(found.total, 1u);
    EXPECT_TRUE(documents->file(found.shown[0].docID)->open);
}

TEST(Replica, AnswersLaterBeforeAFirstSnapshot) {
    const testing::TempFolder scratch("osmerin-replica");
    fs::create_directories(scratch.path() / "snapshots");
    // A half-written one is hidden, and a file of another name is none.
    write(scratch.path() / "snapshots" / ".osmerin-20261218T000000.000Z.snapshot.partial", "");
    write(scratch.path() / "snapshots" / "notes.txt", "");
    const Replica replica(scratch.path() / "snapshots", scratch.path(),
                          ReplicaSettings{.interval = 20ms, .tell = {}});
    const testing::RunningSite site(replica);
    for (const std::string& target : {addresses::searchPath("GB", 1), std::string("/")}) {
        SCOPED_TRACE(target);
        const auto answer = testing::get(site.port(), target);
        ASSERT_TRUE(answer);
        const std::string page = utf8OrGb18030Text(answer->body);
        EXPECT_NE(page.find("等待"), std::string::npos);
        // Both pages say that they are waiting, but only the search has to answer 503 and tell the
        // client to come back in 5 seconds.
        if (target != "/") {
            EXPECT_EQ(answer->status, 503);
            EXPECT_EQ(answer->header("retry-after"), "5");
        }
    }
    EXPECT_EQ(replica.documents(0ms), nullptr);
}

}  // namespace
}  // namespace osmerin::docsite
