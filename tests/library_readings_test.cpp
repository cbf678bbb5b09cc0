// The library's reading of documents' pages with a reader of the test's
// own: what comes back is stored and published, a file changed while it
// was read is read again, a reader that cannot start stops the asking, and
// stopping never waits on a reading.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "docsite/library/library.h"
#include "tests/support/fake_reader.h"
#include "tests/support/library_settings.h"
#include "tests/support/temp_folder.h"

namespace osmerin::docsite {
namespace {

using testing::contentOf;
using testing::coverOf;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void write(const fs::path& path, const std::string& content) {
    std::ofstream(path) << content;
}

class FakeReader : public ::testing::Test {
  protected:
    // Every document's reading, counted; each reader's call is what
    // `reading` makes of the file.
    std::unique_ptr<Library> open(
        std::function<ReadOutcome(int, const std::atomic<bool>&)> reading) {
        LibrarySettings settings = testing::lookedAtEvery(600s);
        settings.readers = 2;
        settings.read = [this, reading](int fd, const std::atomic<bool>& cancelled) {
            {
                const std::lock_guard lock(mutex_);
                ++reads_;
            }
            return reading(fd, cancelled);
        };
        settings.tell = [this](const std::string& line) {
            const std::lock_guard lock(mutex_);
            told_ += line + "\n";
        };
        return std::make_unique<Library>(folder_.path(), std::move(settings));
    }
    static bool allRead(const Library& library) {
        return testing::eventually(library, [&] {
            const auto index = library.index();
            return index->readingProgress().read == index->readingProgress().readable;
        });
    }
    int reads() {
        const std::lock_guard lock(mutex_);
        return reads_;
    }
    std::string told() {
        const std::lock_guard lock(mutex_);
        return told_;
    }

    const testing::TempFolder folder_{"osmerin-fake-reader"};
    std::mutex mutex_;
    int reads_ = 0;
    std::string told_;
};

TEST_F(FakeReader, WhatComesBackIsListedAndSearchedAndTheRestByName) {
    write(folder_.path() / "scan0001.pdf",
          "GB/T 1.1-2020|标准化工作导则|锅炉给水的溶解氧应低于限值");
    write(folder_.path() / "GB 2-2000 named.pdf", "no cover here");
    write(folder_.path() / "GB 3-2000 plain.txt", "GB 9-2000|not read|a text file");
    const auto library =
        open([](int fd, const std::atomic<bool>&) { return coverOf(contentOf(fd)); });
    ASSERT_TRUE(allRead(*library));
    const auto index = library->index();
    EXPECT_EQ(index->readingProgress().readable, 2u);  // the .txt is no format that is read
    const auto byNumber = index->search(readQuery("GB/T 1.1"), 0, 10);
    ASSERT_EQ(byNumber.total, 1u);
    EXPECT_EQ(byNumber.shown[0].title, "标准化工作导则");
    EXPECT_EQ(byNumber.shown[0].foundBy, ListedDocument::FoundBy::number);
    // The part of its number the page marks: the number typed, as written.
    ASSERT_TRUE(byNumber.shown[0].marked);
    EXPECT_EQ(byNumber.shown[0].number.substr(
                  byNumber.shown[0].marked->from,
                  byNumber.shown[0].marked->to - byNumber.shown[0].marked->from),
              "GB/T 1.1");
    const auto byText = index->search(readQuery("溶解氧"), 0, 10);
    ASSERT_EQ(byText.byText, 1u);
    EXPECT_EQ(byText.shown[0].foundBy, ListedDocument::FoundBy::text);
    EXPECT_FALSE(byText.shown[0].marked);
    EXPECT_NE(byText.shown[0].passage.find("\x01溶解氧\x02"), std::string::npos);
    ASSERT_EQ(index->unread().size(), 1u);
    EXPECT_EQ(index->unread()[0].path, "GB 2-2000 named.pdf");
    EXPECT_EQ(index->search(readQuery("GB 9"), 0, 10).total, 0u);
    EXPECT_NE(told().find("read the pages of 2 of 2 documents; 1 could not be read"),
              std::string::npos)
        << told();
}

TEST_F(FakeReader, AFileChangedWhileItWasReadIsReadAgainAsItIsNow) {
    const fs::path file = folder_.path() / "scan0002.pdf";
    write(file, "GB 1-2000|旧的标题|");
    // The first reading waits until the test has changed the file.
    std::mutex gate;
    std::condition_variable opened;
    bool reading = false, changed = false;
    const auto library = open([&](int fd, const std::atomic<bool>&) {
        std::unique_lock lock(gate);
        if (!reading) {
            reading = true;
            opened.notify_all();
            opened.wait(lock, [&] { return changed; });
        }
        return coverOf(contentOf(fd));
    });
    {
        std::unique_lock lock(gate);
        ASSERT_TRUE(opened.wait_for(lock, 10s, [&] { return reading; }));
    }
    write(file, "GB 5-2010|新的标题，更长一些|");
    {
        const std::lock_guard lock(gate);
        changed = true;
    }
    opened.notify_all();
    // Read again, and listed by what it says now.
    EXPECT_TRUE(testing::eventually(*library, [&] {
        return reads() >= 2 && library->index()->search(readQuery("GB 5"), 0, 10).total == 1;
    }));
    EXPECT_EQ(library->index()->search(readQuery("GB 1"), 0, 10).total, 0u);
}

TEST_F(FakeReader, AReaderThatCannotStartIsSaidOnceAndDocumentsAreFoundByName) {
    for (int i = 1; i <= 5; ++i)
        write(folder_.path() / ("GB " + std::to_string(i) + "-2000 a.pdf"), "x");
    const auto library = open([](int, const std::atomic<bool>&) {
        return ReadOutcome{.read = std::nullopt, .failure = "no such program", .startFailed = true};
    });
    ASSERT_TRUE(testing::eventually(*library, [&] {
        return told().find("cannot start the document reader") != std::string::npos;
    }));
    EXPECT_EQ(library->index()->search(readQuery("GB"), 0, 10).total, 5u);
    // Asked no more once it could not start: one per reader at most.
    write(folder_.path() / "GB 6-2000 a.pdf", "x");
    EXPECT_TRUE(testing::eventually(
        *library, [&] { return library->index()->search(readQuery("GB 6"), 0, 10).total == 1; }));
    EXPECT_LE(reads(), 2);
    const std::string said = told();
    EXPECT_EQ(said.find("cannot start"), said.rfind("cannot start")) << said;
}

TEST_F(FakeReader, StoppingEndsAReadingUnderWay) {
    write(folder_.path() / "GB 1-2000 a.pdf", "GB 1-2000|a|");
    std::atomic<bool> begun = false;
    auto library = open([&](int, const std::atomic<bool>& cancelled) {
        begun = true;
        begun.notify_all();
        // Reads until told to stop, as a reader of a huge file would.
        while (!cancelled) cancelled.wait(false);
        return ReadOutcome{.read = std::nullopt, .failure = "stopped", .startFailed = true};
    });
    begun.wait(false);
    library.reset();  // returns: the reading saw the library stop
    EXPECT_TRUE(begun);
}

}  // namespace
}  // namespace osmerin::docsite

namespace osmerin::docsite {
namespace {

TEST(ReadingPool, HoldsABoundedBatchOfTextsUntilItIsTaken) {
    std::mutex mutex;
    std::condition_variable arrival;
    int arrived = 0;
    const std::string big(3 << 20, 'x');  // three of the largest texts a reader gives
    ReadingPool pool(
        4,
        [&](const ReadingJob&) {
            return std::optional<ReadOutcome>(
                ReadOutcome{.read = DocumentText{.number = {}, .title = {}, .text = big},
                            .failure = {},
                            .startFailed = false});
        },
        [&] {
            const std::lock_guard lock(mutex);
            ++arrived;
            arrival.notify_all();
        },
        {});
    std::vector<ReadingJob> jobs;
    for (std::uint64_t docID = 1; docID <= 10; ++docID) jobs.push_back({docID, {}});
    pool.ask(jobs);
    std::unique_lock lock(mutex);
    ASSERT_TRUE(arrival.wait_for(lock, 10s, [&] { return arrived == 2; }));
    // The third finds no room and waits: none comes while none is taken.
    EXPECT_FALSE(arrival.wait_for(lock, 300ms, [&] { return arrived > 2; }));
    ASSERT_TRUE(pool.due());
    EXPECT_LE(pool.due(), std::chrono::steady_clock::now());  // a large batch is due at once
    std::size_t taken = 0;
    for (;;) {
        lock.unlock();
        auto batch = pool.take();
        lock.lock();
        EXPECT_LE(batch.done.size(), 2u);
        taken += batch.done.size();
        if (taken == 10) break;
        ASSERT_TRUE(arrival.wait_for(lock, 10s, [&] { return pool.due().has_value(); }));
    }
    EXPECT_FALSE(pool.take().more);
}

}  // namespace
}  // namespace osmerin::docsite
