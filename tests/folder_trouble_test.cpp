// A folder that is missing, goes away, cannot be read in part, or is being
// read for the first time: never answered as if it held nothing.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>

#include "docsite/library/folder_access.h"
#include "docsite/library/library.h"
#include "docsite/text/encodings.h"
#include "tests/support/http_exchange.h"
#include "tests/support/library_settings.h"
#include "tests/support/running_site.h"
#include "tests/support/temp_folder.h"

namespace osmerin::docsite {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string searchGB1 = "/SearchGB%201Type1Page1.htm";

struct Page {
    int status = 0;
    std::string text;
};
Page pageAt(int port, const std::string& target) {
    const auto answer = testing::get(port, target);
    if (!answer) return {};
    return {answer->status, decodeGB2312(answer->body)};
}

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Waits, a few seconds at most, for the page to answer with `status`: asked
// again with each index the library publishes.
bool eventuallyAnswers(const Library& library, int port, const std::string& target, int status) {
    return testing::eventually(library, [&] { return pageAt(port, target).status == status; });
}

// Runs `check` in a child process as an account that is not root, where
// permissions hold (as root they do not); true when it held.
bool holdsAsAnotherAccount(const std::function<bool()>& check) {
    if (geteuid() != 0) return check();
    const pid_t child = fork();
    if (child == 0) {
        const bool dropped = setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
                             setresuid(65534, 65534, 65534) == 0;
        _exit(dropped && check() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FolderTrouble, AMissingFolderIsSaidToBeMissingAndServedOnceItAppears) {
    const testing::TempFolder scratch("osmerin-missing");
    const fs::path folder = scratch.path() / "标准库";
    const Library library(folder, testing::lookedAtEvery(50ms));
    const testing::RunningSite site(library);

    const Page missing = pageAt(site.port(), searchGB1);
    EXPECT_EQ(missing.status, 503);
    EXPECT_TRUE(holds(missing.text, "标准库")) << missing.text;
    EXPECT_TRUE(holds(missing.text, "不存在")) << missing.text;
    EXPECT_FALSE(holds(missing.text, "共 0 条记录"));
    // Pages that need no index still answer, and say the same.
    const Page home = pageAt(site.port(), "/");
    EXPECT_EQ(home.status, 200);
    EXPECT_TRUE(holds(home.text, "无法读取文件夹“标准库”")) << home.text;

    testing::makeFile(folder / "GB 1-2000 a.pdf", 1, "a");
    ASSERT_TRUE(eventuallyAnswers(library, site.port(), searchGB1, 200));
    EXPECT_TRUE(holds(pageAt(site.port(), searchGB1).text, "共 1 条记录"));

    // A folder that goes away is missing again, not empty; and comes back.
    fs::rename(folder, scratch.path() / "moved");
    ASSERT_TRUE(eventuallyAnswers(library, site.port(), searchGB1, 503));
    fs::rename(scratch.path() / "moved", folder);
    ASSERT_TRUE(eventuallyAnswers(library, site.port(), searchGB1, 200));
    // The same for one removed while the site holds it open, empty or not,
    // and made again (a disk unplugged and plugged in).
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty" : "with its files");
        if (empty) fs::remove(folder / "GB 1-2000 a.pdf");
        fs::remove_all(folder);
        ASSERT_TRUE(eventuallyAnswers(library, site.port(), searchGB1, 503));
        const Page removed = pageAt(site.port(), searchGB1);
        EXPECT_TRUE(holds(removed.text, "标准库")) << removed.text;
        testing::makeFile(folder / "GB 1-2000 a.pdf", 1, "a");
        ASSERT_TRUE(eventuallyAnswers(library, site.port(), searchGB1, 200));
        EXPECT_TRUE(holds(pageAt(site.port(), searchGB1).text, "共 1 条记录"));
    }
}

TEST(FolderTrouble, AFolderBehindOneThisAccountMayNotEnterIsSaidSoWithItsFix) {
    const testing::TempFolder scratch("osmerin-behind");
    const fs::path home = scratch.path() / "home";
    const fs::path folder = home / "标准库";
    testing::makeFile(folder / "GB 1-2000 a.pdf", 1, "a");
    fs::permissions(scratch.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(home, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_TRUE(holdsAsAnotherAccount([&] {
        const std::string told = accessTrouble(folder);
        return holds(told, "may not enter " + home.native()) &&
               holds(told, "chmod o+x " + home.native()) && holds(told, "setfacl") &&
               !holds(told, "there is no folder");
    }));
    EXPECT_EQ(accessTrouble(folder), "");  // its owner enters it
    EXPECT_TRUE(holds(accessTrouble(scratch.path() / "nowhere"), "there is no folder"));
}

TEST(FolderTrouble, WhatCannotBeReadIsNamedAndNeverListed) {
    const testing::TempFolder scratch("osmerin-closed");
    const fs::path folder = scratch.path() / "library";
    testing::makeFile(folder / "GB 1-2000 open.pdf", 1, "o");
    testing::makeFile(folder / "GB 2-2000 closed.pdf", 1, "c");
    testing::makeFile(folder / "shut" / "GB 3-2000 inside.pdf", 1, "i");
    fs::permissions(scratch.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(folder, fs::perms::all, fs::perm_options::add);
    fs::permissions(folder / "GB 1-2000 open.pdf", fs::perms::all, fs::perm_options::add);
    fs::permissions(folder / "GB 2-2000 closed.pdf", fs::perms::none);
    fs::permissions(folder / "shut", fs::perms::none);
    // The account's own files: read as their owner may, whatever others may.
    testing::makeFile(folder / "GB 4-2000 own.pdf", 1, "w");
    testing::makeFile(folder / "GB 5-2000 own but closed.pdf", 1, "x");
    fs::permissions(folder / "GB 4-2000 own.pdf", fs::perms::owner_read);
    fs::permissions(folder / "GB 5-2000 own but closed.pdf",
                    fs::perms::owner_write | fs::perms::others_read);
    if (geteuid() == 0) {  // the check runs as another account: theirs
        for (const char* own : {"GB 4-2000 own.pdf", "GB 5-2000 own but closed.pdf"})
            ASSERT_EQ(chown((folder / own).c_str(), 65534, 65534), 0);
    }

    EXPECT_TRUE(holdsAsAnotherAccount([&] {
        const auto index = indexFolder(folder);
        using Why = LibraryIndex::Skipped::Why;
        std::vector<std::string> unreadable;
        for (const auto& s : index.skipped())
            if (s.why == Why::unreadable && s.error == EACCES) unreadable.push_back(s.path);
        std::sort(unreadable.begin(), unreadable.end());
        std::vector<std::string> listed;
        for (const auto& document : index.search(readQuery("GB"), 0, 10).shown)
            listed.push_back(document.number);
        return index.problem().empty() &&
               listed == std::vector<std::string>{"GB 1-2000", "GB 4-2000"} &&
               unreadable == std::vector<std::string>{"GB 2-2000 closed.pdf",
                                                      "GB 5-2000 own but closed.pdf", "shut"};
    }));
}

TEST(FolderTrouble, AWalkOutOfDescriptorsNeverReplacesAWholeReading) {
    const testing::TempFolder scratch("osmerin-emfile");
    testing::makeFile(scratch.path() / "GB 1-2000 a.pdf", 1, "a");
    testing::makeFile(scratch.path() / "sub" / "GB 2-2000 b.pdf", 1, "b");
    // In a child of its own: it runs out of descriptors on purpose.
    const pid_t child = fork();
    if (child == 0) try {
            bool held = false;
            {  // the library ends before the child does, and takes its store along
                std::mutex mutex;
                std::condition_variable told;
                bool keptSaid = false;
                LibrarySettings settings = testing::lookedAtEvery(20ms);
                settings.tell = [&](const std::string& line) {
                    if (line.find("the last whole reading is served") == std::string::npos) return;
                    {
                        const std::lock_guard lock(mutex);
                        keptSaid = true;
                    }
                    told.notify_all();
                };
                const Library library(scratch.path(), std::move(settings));
                // Read whole both ways while descriptors last (and so the
                // sanitizers' checks of these types, which need descriptors of
                // their own, have run once).
                const bool whole =
                    library.index()->size() == 2 && indexFolder(scratch.path()).size() == 2;
                // And the titles stored (their words through ICU) before
                // descriptors run out: on a slow machine that came after.
                std::string why;
                library.index()->searchable(5s, why);
                rlimit files{};
                getrlimit(RLIMIT_NOFILE, &files);
                files.rlim_cur = 64;
                setrlimit(RLIMIT_NOFILE, &files);
                std::vector<int> taken;
                for (int fd; (fd = dup(0)) >= 0;) taken.push_back(fd);
                const bool cut = !indexFolder(scratch.path()).problem().empty();
                // A change makes the watcher read again, and fail (a new time on
                // the folder takes no descriptor).
                utimensat(AT_FDCWD, (scratch.path() / "sub").c_str(), nullptr, 0);
                {
                    std::unique_lock lock(mutex);
                    told.wait_for(lock, 10s, [&] { return keptSaid; });
                }
                const auto kept = library.index();
                const bool unchanged = keptSaid && kept->problem().empty() && kept->size() == 2;
                for (const int fd : taken) close(fd);
                held = whole && cut && unchanged;
            }
            _exit(held ? 0 : 1);
        } catch (...) {
            _exit(2);
        }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(FolderTrouble, PagesThatNeedNoIndexAnswerDuringTheFirstReadingAndSearchesWaitForAllOfIt) {
    const testing::TempFolder scratch("osmerin-first");
    for (int i = 0; i < 100; ++i)
        testing::makeFile(scratch.path() / ("GB " + std::to_string(i + 1) + ".pdf"));
    // The first reading ends only when the test lets it (or ends).
    std::promise<void> letGo;
    const std::shared_future<void> go = letGo.get_future().share();
    struct Release {
        std::promise<void>& promise;
        ~Release() {
            try {
                promise.set_value();
            } catch (const std::future_error&) {
            }
        }
    };
    std::atomic<bool> published = false;
    const Library library(scratch.path(), testing::lookedAtEvery(2s, [&](const LibraryIndex&) {
                              go.wait();
                              published = true;
                          }));
    const Release release{letGo};  // before the library is destroyed
    const testing::RunningSite site(library);
    std::atomic<bool> answeredAfterReading = false;
    auto search = std::async(std::launch::async, [&] {
        Page page = pageAt(site.port(), "/SearchGBType1Page1.htm");
        answeredAfterReading = published.load();
        return page;
    });
    for (const char* target : {"/", "/help.htm", "/nothing-here"}) {
        SCOPED_TRACE(target);
        const Page page = pageAt(site.port(), target);
        EXPECT_NE(page.status, 0);
        EXPECT_NE(page.status, 503);
        EXPECT_TRUE(holds(page.text, "正在读取")) << page.text;
    }
    EXPECT_FALSE(published);  // all answered while the reading went on
    letGo.set_value();
    const Page found = search.get();
    EXPECT_TRUE(answeredAfterReading);  // it waited for the reading
    EXPECT_EQ(found.status, 200);
    EXPECT_TRUE(holds(found.text, "共 100 条记录"));
}

TEST(FolderWatching, ChangesAreHeardOfWithoutLookingAgain) {
    const testing::TempFolder scratch("osmerin-inotify");
    testing::makeFile(scratch.path() / "sub" / "GB 1-2000 a.pdf");
    // Looked at only every ten minutes: what shows sooner was heard of.
    const Library library(scratch.path(), testing::lookedAtEvery(600s));
    ASSERT_EQ(library.index()->size(), 1u);
    // Waits, a few seconds at most, for a search to find `count`.
    const auto eventually = [&](const char* query, std::size_t count) {
        return testing::eventually(library, [&] {
            return library.index()->search(readQuery(query), 0, 0).total == count;
        });
    };
    testing::makeFile(scratch.path() / "sub" / "deeper" / "GB 2-2000 b.pdf");
    EXPECT_TRUE(eventually("GB 2", 1));  // in a new folder
    fs::rename(scratch.path() / "sub" / "GB 1-2000 a.pdf", scratch.path() / "GB 3-2000 c.pdf");
    EXPECT_TRUE(eventually("GB 3", 1));
    EXPECT_TRUE(eventually("GB 1", 0));
    fs::remove_all(scratch.path() / "sub");
    EXPECT_TRUE(eventually("GB 2", 0));
}

TEST(FolderWatching, AFolderMovedWithinTheLibraryIsWatchedWhereItWent) {
    const testing::TempFolder scratch("osmerin-moved");
    const fs::path folder = scratch.path() / "library";
    testing::makeFile(folder / "z" / "inner" / "GB 1-2000 a.pdf");
    testing::makeFile(scratch.path() / "outside" / "GB 4-2000 d.pdf");
    const Library library(folder, testing::lookedAtEvery(600s));
    ASSERT_EQ(library.index()->size(), 1u);
    const auto eventuallyAt = [&](const char* query, const std::string& path) {
        return testing::eventually(library, [&] {
            const auto found = library.index()->search(readQuery(query), 0, 1);
            if (found.total != 1) return false;
            const auto file = library.index()->open(found.shown[0].docID);
            return file && file->path == folder / path;
        });
    };
    // Moved under a name that sorts before and after where it was.
    fs::rename(folder / "z", folder / "a");
    EXPECT_TRUE(eventuallyAt("GB 1", "a/inner/GB 1-2000 a.pdf"));
    testing::makeFile(folder / "a" / "inner" / "GB 2-2000 b.pdf");
    EXPECT_TRUE(eventuallyAt("GB 2", "a/inner/GB 2-2000 b.pdf"));
    fs::rename(folder / "a" / "inner", folder / "zz");
    testing::makeFile(folder / "zz" / "GB 3-2000 c.pdf");
    EXPECT_TRUE(eventuallyAt("GB 3", "zz/GB 3-2000 c.pdf"));
    EXPECT_TRUE(eventuallyAt("GB 1", "zz/GB 1-2000 a.pdf"));
    // Brought in from outside, and taken out.
    fs::rename(scratch.path() / "outside", folder / "in");
    EXPECT_TRUE(eventuallyAt("GB 4", "in/GB 4-2000 d.pdf"));
    fs::rename(folder / "zz", scratch.path() / "out");
    testing::makeFile(scratch.path() / "out" / "GB 5-2000 e.pdf");
    // Heard of after what went before it: by then nothing from outside shows.
    testing::makeFile(folder / "GB 6-2000 f.pdf");
    EXPECT_TRUE(eventuallyAt("GB 6", "GB 6-2000 f.pdf"));
    EXPECT_EQ(library.index()->search(readQuery("GB"), 0, 0).total, 2u);
}

TEST(FolderReading, AChangeIsReadOnItsOwn) {
    const testing::TempFolder scratch("osmerin-reread");
    testing::makeFile(scratch.path() / "GB 1-2000 a.pdf", 10);
    testing::makeFile(scratch.path() / "sub" / "GB 2-2000 b.pdf", 10);
    FolderReading reading(scratch.path(), nullptr, nullptr);
    const auto documents = [&](const char* query) {
        return LibraryIndex(reading).search(readQuery(query), 0, 10);
    };
    // Two changes on disk; only the one told of is read.
    testing::makeFile(scratch.path() / "GB 1-2000 a.pdf", 20);
    testing::makeFile(scratch.path() / "sub" / "GB 2-2000 b.pdf", 30);
    reading.reread("", "GB 1-2000 a.pdf", nullptr, nullptr);
    EXPECT_EQ(documents("GB 1").shown.at(0).bytes, 20u);
    EXPECT_EQ(documents("GB 2").shown.at(0).bytes, 10u);
    // A folder is read with all it holds; what is gone goes.
    testing::makeFile(scratch.path() / "sub" / "deeper" / "GB 3-2000 c.pdf");
    reading.reread("", "sub", nullptr, nullptr);
    EXPECT_EQ(documents("GB 2").shown.at(0).bytes, 30u);
    EXPECT_EQ(documents("GB 3").total, 1u);
    fs::remove_all(scratch.path() / "sub");
    reading.reread("", "sub", nullptr, nullptr);
    EXPECT_EQ(documents("GB").total, 1u);
    EXPECT_EQ(reading.folders().size(), 1u);
    // A name of a folder no longer read, and a name that never was, change nothing.
    reading.reread("sub", "GB 2-2000 b.pdf", nullptr, nullptr);
    reading.reread("", "nothing.pdf", nullptr, nullptr);
    EXPECT_EQ(documents("GB").total, 1u);
    EXPECT_TRUE(reading.problem().empty());
}

TEST(FolderTrouble, AReadingCanBeCancelled) {
    const testing::TempFolder scratch("osmerin-cancel");
    testing::makeFile(scratch.path() / "GB 1-2000 a.pdf");
    const std::atomic<bool> cancelled = true;
    const auto index = indexFolder(scratch.path(), &cancelled);
    EXPECT_EQ(index.size(), 0u);
    EXPECT_FALSE(index.problem().empty());
}

}  // namespace
}  // namespace osmerin::docsite
