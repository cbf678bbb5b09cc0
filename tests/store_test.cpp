// The library's store, kept across restarts: what it keeps, and what it does
// with a store it cannot use.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "docsite/library/library.h"
#include "docsite/library/store_place.h"
#include "docsite/store/library_store.h"
#include "tests/support/library_settings.h"
#include "tests/support/temp_folder.h"

namespace osmerin::docsite {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A library of `folder` with its store at `store`, and the lines it told.
class StoredLibrary {
  public:
    // The callback keeps `this`, so the object must stay where it is; the mutex member already
    // rules out copies and moves. Lines can arrive from another thread while a test waits, hence
    // the lock around told_.
    StoredLibrary(const fs::path& folder, const fs::path& store) {
        LibrarySettings settings = testing::lookedAtEvery(600s);
        settings.store = store;
        settings.tell = [this](const std::string& line) {
            {
                const std::lock_guard lock(mutex_);
                told_ += line + "\n";
            }
            toldMore_.notify_all();
        };
        library_.emplace(folder, std::move(settings));
    }
    // What it told once the titles are stored (or after `patience`).
    std::string toldOnceStored(std::chrono::milliseconds patience = 10s) const {
        std::unique_lock lock(mutex_);
        // The predicate is tested first, so a line told before the call ends the wait at once. A
        // timeout is not reported: the caller gets whatever was told, and its own check fails with
        // that text. "made anew" does not end the wait; "stored anew" does, even for 0 documents.
        toldMore_.wait_for(lock, patience,
                           [this] { return told_.find("stored anew") != std::string::npos; });
        return told_;
    }
    std::string told() const {
        const std::lock_guard lock(mutex_);
        return told_;
    }
    // byTitle counts matches beyond the 10 asked for: a test below expects 401 from it.
    std::size_t foundByTitle(std::string_view words) const {
        return library_->index()->search(readQuery(words), 0, 10).byTitle;
    }
    // Whether searches can be answered whole, waiting up to `patience`.
    bool searchable(std::chrono::milliseconds patience, std::string* why = nullptr) const {
        std::string trouble;
        const bool whole = library_->index()->searchable(patience, trouble);
        if (why != nullptr) *why = trouble;
        return whole;
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable toldMore_;
    std::string told_;
    // Declared last and so destroyed first: the mutex, condition and text its callback uses
    // outlive it.
    std::optional<Library> library_;
};

// The store's header kept, every page after it garbled.
void garble(const fs::path& store) {
    // Opening for both reading and writing keeps the contents; writing alone would empty the file.
    std::fstream file(store, std::ios::in | std::ios::out | std::ios::binary);
    // SQLite's database header is the first 100 bytes, so the file still looks like a database and
    // the damage shows when its pages are read. The length stays: of 8192 bytes, 8092 are
    // overwritten. The file must hold at least 100 bytes, as the subtraction is unsigned.
    file.seekp(100);
    file << std::string(static_cast<std::size_t>(fs::file_size(store)) - 100, '\x5a');
}

// Each test gets a fresh folder of three files, whose contents are just their names, so searches
// by title rest on those names. The cache folder is not made here: making it is left to the store.
class Store : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name :
             {"GB 50016-2014 建筑设计防火规范.pdf", "建筑模数协调标准.pdf", "JGJ 36-2016 宿舍.pdf"})
            std::ofstream(folder_ / name) << name;
    }
    const testing::TempFolder scratch_{"osmerin-stored"};
    const fs::path folder_ = [this] {
        fs::create_directory(scratch_.path() / "library");
        return scratch_.path() / "library";
    }();
    const fs::path store_ = scratch_.path() / "cache" / "library.sqlite";
};

TEST_F(Store, ARestartOnAnUnchangedFolderStoresNothingAnewAndAChangedFileAlone) {
    {
        // The scope closes this library before the next opens the same store, as a restart would.
        const StoredLibrary first(folder_, store_);
        EXPECT_NE(
            first.toldOnceStored().find("3 documents are searched; 3 of them were stored anew"),
            std::string::npos)
            << first.told();
    }
    ASSERT_TRUE(fs::exists(store_));
    EXPECT_EQ(fs::status(store_.parent_path()).permissions(), fs::perms::owner_all);
    {
        const StoredLibrary again(folder_, store_);
        // Titles are found from the store before the folder's are stored.
        EXPECT_EQ(again.foundByTitle("模数"), 1u);
        EXPECT_NE(again.toldOnceStored().find("3 documents are searched; 0 of them"),
                  std::string::npos)
            << again.told();
        // With nothing to store anew, searches are answered whole at once.
        std::string why;
        EXPECT_TRUE(again.searchable(5s, &why)) << why;
    }
    // Appending changes one file and removing drops another: 3 - 1 leaves 2 searched, and of these
    // the appended one is stored anew.
    std::ofstream(folder_ / "建筑模数协调标准.pdf", std::ios::app) << "more";
    fs::remove(folder_ / "JGJ 36-2016 宿舍.pdf");
    const StoredLibrary changed(folder_, store_);
    EXPECT_NE(changed.toldOnceStored().find("2 documents are searched; 1 of them"),
              std::string::npos)
        << changed.told();
    EXPECT_EQ(changed.foundByTitle("宿舍"), 0u);  // gone from the store too
    EXPECT_EQ(changed.foundByTitle("模数"), 1u);
}

TEST_F(Store, AStoreThatCannotBeUsedIsMadeAnewOrKeptElsewhere) {
    const auto anotherVersion = [](const fs::path& path) {
        // A readable SQLite database whose user_version does not match, so it is turned away for
        // its version and not for damage.
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE old(x); PRAGMA user_version = 99", nullptr, nullptr,
                     nullptr);
        sqlite3_close(db);
    };
    const auto damaged = [](const fs::path& path) {
        std::ofstream(path) << std::string(8192, 'x');
    };
    const auto truncatedPage = [&](const fs::path& path) {
        {
            // Two levels up from cache/library.sqlite is the scratch folder, so this reads the
            // same library as the test does. It has to be gone before garbling, or it could still
            // be writing to the file.
            const StoredLibrary earlier(path.parent_path().parent_path() / "library", path);
            earlier.toldOnceStored();
        }
        garble(path);
    };
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* told;
    } cases[] = {
        {"of another version", anotherVersion, "is of another version; it is made anew"},
        {"not a database", damaged, "is damaged; it is made anew"},
        {"pages garbled", truncatedPage, "made anew"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(store_.parent_path());
        c.make(store_);
        {
            const StoredLibrary library(folder_, store_);
            EXPECT_NE(library.toldOnceStored().find(c.told), std::string::npos) << library.told();
            EXPECT_EQ(library.foundByTitle("防火"), 1u);
            EXPECT_EQ(library.foundByTitle("模数"), 1u);
        }
        fs::remove_all(store_.parent_path());
    }
    // Where no store can be made, the titles are searched from a temporary one.
    std::ofstream(scratch_.path() / "a file") << "x";
    // The parent is an ordinary file, so no folder can be made there, not even by root.
    const fs::path nowhere = scratch_.path() / "a file" / "library.sqlite";
    {
        const StoredLibrary library(folder_, nowhere);
        EXPECT_NE(library.toldOnceStored().find("kept in a temporary folder"), std::string::npos)
            << library.told();
        EXPECT_EQ(library.foundByTitle("防火"), 1u);
    }
    EXPECT_FALSE(fs::exists(nowhere));
}

TEST_F(Store, AStoreDamagedWhileTheSiteRunsIsMadeAnewAndItsTitlesFoundAgain) {
    const StoredLibrary library(folder_, store_);
    // Waits until the titles are in, or the 0 expected after the damage would prove nothing.
    ASSERT_NE(library.toldOnceStored().find("stored anew"), std::string::npos) << library.told();
    garble(store_);
    // The search that finds it damaged finds no title; from then on every
    // search waits until the store is made anew and finds what it held,
    // though the folder is not changed.
    EXPECT_EQ(library.foundByTitle("防火"), 0u);
    for (int i = 0; i < 20; ++i) {
        std::string why;
        ASSERT_TRUE(library.searchable(20s, &why)) << why;
        EXPECT_EQ(library.foundByTitle("防火"), 1u);
    }
    EXPECT_NE(library.told().find("is damaged"), std::string::npos) << library.told();
}

TEST_F(Store, AStoreThatCannotTakeTheTitlesIsNeverSearchedAsIfEmptyAndIsTriedAgain) {
    for (int i = 0; i < 400; ++i)
        std::ofstream(folder_ / ("GB " + std::to_string(1000 + i) + "-2000 防火规范第" +
                                 std::to_string(i) + "部分.pdf"))
            << i;
    // A child whose files may not grow past 16 KiB, as on a full disk, and
    // then may again.
    const pid_t child = fork();
    // Forked so that the lowered limit binds this process alone; the library is made after the
    // fork, because threads do not carry over into a child. The child reports by exit code, as
    // failures recorded in its own memory would not reach the parent.
    if (child == 0) {
        // Otherwise the first write past the limit would kill the child; with the signal ignored,
        // the write fails with EFBIG, which the store can meet as an error.
        signal(SIGXFSZ, SIG_IGN);
        rlimit files{};
        getrlimit(RLIMIT_FSIZE, &files);
        const rlim_t was = files.rlim_cur;
        // Just the soft limit is lowered, so it can be raised again without privileges.
        files.rlim_cur = 16 * 1024;
        setrlimit(RLIMIT_FSIZE, &files);
        const StoredLibrary library(folder_, store_);
        // Held back, with why, once the store has tried.
        std::string why;
        bool whole = false;
        for (int i = 0; i < 200 && !whole && why.empty(); ++i)
            whole = library.searchable(50ms, &why);
        const bool heldBack =
            !whole && !why.empty() && library.told().find("stored anew") == std::string::npos;
        files.rlim_cur = was;
        setrlimit(RLIMIT_FSIZE, &files);
        // Tried again within seconds, and said once stored.
        library.toldOnceStored(20s);
        // The 400 files made above and 建筑设计防火规范 from SetUp give 401; the other two names lack 防火.
        const bool cameBack = library.searchable(5s) && library.foundByTitle("防火") == 401;
        // _exit skips destructors and exit handlers, so the child does not run the test program's
        // own ending.
        _exit(heldBack ? (cameBack ? 0 : 2) : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: searched as if whole; 2: not tried again";
}

TEST(StoreTemporary, IsRemovedWithTheStore) {
    fs::path folder;
    {
        LibraryStore store;
        folder = store.path().parent_path();
        EXPECT_TRUE(fs::exists(store.path()));
        EXPECT_TRUE(store.update({{{7, {1, 2, 3, 4}}, "a.pdf", "建筑设计防火规范"}}, {}));
        // What was written is in the store itself, its log emptied.
        EXPECT_EQ(fs::file_size(store.path().native() + "-wal"), 0u);
        EXPECT_EQ(store.find(readQuery("防火")).docIDs, std::vector<std::uint64_t>{7});
        // The title begins with 建筑, so 7 is leading; 防火 is found further in, so it leads nothing.
        EXPECT_EQ(store.find(readQuery("建筑")).leading, std::vector<std::uint64_t>{7});
        EXPECT_EQ(store.find(readQuery("防火")).leading, std::vector<std::uint64_t>{});
    }
    EXPECT_FALSE(fs::exists(folder));
}

TEST(StoreFind, OneWordOrSeveralFindTheirTitlesAndWhichBeginWithTheFirst) {
    using V = std::vector<std::uint64_t>;
    LibraryStore store;
    // docIDs as the library gives them: 18 digits.
    const std::uint64_t base = 100'000'000'000'000'000ULL;
    const char* titles[] = {"建筑设计防火规范", "混凝土结构设计规范", "防火门", "钢结构防火涂料",
                            "Quality management"};
    std::vector<LibraryStore::Put> put;
    for (std::uint64_t i = 0; i < std::size(titles); ++i)
        put.push_back({{base + i, {1, i, 3, 4}}, std::to_string(i) + ".pdf", titles[i]});
    ASSERT_TRUE(store.update(put, {}));
    // docIDs are compared in order, ascending here. 设计规范 finds base + 1 alone, since title 0 has
    // 防火 between the two halves. Words typed apart must all occur: 钢结构 and quality each fit one
    // title, but none holds both. For leading, the title must begin with the first word, so 防火 规范
    // finds title 0 without leading.
    const struct {
        const char* typed;
        V docIDs;
        V leading;
    } cases[] = {
        {"防火", V{base, base + 2, base + 3}, V{base + 2}},
        {"防", V{base, base + 2, base + 3}, V{base + 2}},  // a lone character
        {"设计规范", V{base + 1}, V{}},
        {"建筑 防火", V{base}, V{base}},
        {"防火 规范", V{base}, V{}},
        {"quality", V{base + 4}, V{base + 4}},
        {"钢结构 quality", V{}, V{}},
        {"门窗", V{}, V{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto found = store.find(readQuery(c.typed));
        EXPECT_EQ(found.docIDs, c.docIDs);
        EXPECT_EQ(found.leading, c.leading);
    }
}

// How many segments a word index of the store at `path` has.
int segmentsOf(const fs::path& path, const std::string& index) {
    sqlite3* db = nullptr;
    // -1 stands for a store that could not be opened or asked; it fails both kinds of check below.
    int segments = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        // In FTS5 the _idx table lists each segment's pages by segid, so the distinct ids count
        // the segments. The name is joined in because SQL parameters cannot stand for tables.
        const std::string sql = "SELECT count(DISTINCT segid) FROM " + index + "_idx";
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW) segments = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return segments;
}

TEST(StoreFind, WordIndexesWrittenInManyStepsAreMergedAndFindTheSame) {
    const testing::TempFolder scratch("osmerin-merged");
    const fs::path path = scratch.path() / "library.sqlite";
    const char* titles[] = {"建筑设计防火规范", "混凝土结构设计规范", "防火门", "钢结构防火涂料"};
    // As a first start and a round of reading write them: many commits.
    std::uint64_t docID = 1;
    // Each reading repeats the docID and identity of its title. Titles go round by docID % 4, so
    // any four docIDs in a row hold each title once. An ASSERT that fails here leaves the lambda
    // alone, not the test.
    const auto write = [&](LibraryStore& store, int steps) {
        for (int step = 0; step < steps; ++step) {
            std::vector<LibraryStore::Put> put;
            std::vector<LibraryStore::PutReading> read;
            for (int i = 0; i < 50; ++i, ++docID) {
                const std::string title = titles[docID % std::size(titles)];
                put.push_back({{docID, {1, docID, 3, 4}}, std::to_string(docID) + ".pdf", title});
                read.push_back({{.docID = docID, .identity = {1, docID, 3, 4}},
                                "第" + std::to_string(docID) + "条 " + title + "应符合下列规定",
                                title});
            }
            ASSERT_TRUE(store.update(put, {}));
            ASSERT_TRUE(store.putReadings(read));
        }
    };
    const auto merged = [&](LibraryStore& store) {
        // There must be more than one segment beforehand, or finding one afterwards would not show
        // a merge.
        ASSERT_GT(segmentsOf(path, "titles"), 1);
        ASSERT_GT(segmentsOf(path, "texts"), 1);
        const auto byTitle = store.find(readQuery("防火"));
        const auto byText = store.findInTexts(readQuery("规定 防火门"));
        // Three of the four titles hold 防火 and one holds 防火门. After 24 steps of 50, 1200 documents
        // give 900 and 300; after 4 more, 1400 give 1050 and 350.
        ASSERT_EQ(byTitle.docIDs.size(), (docID - 1) * 3 / 4);
        ASSERT_EQ(byText.docIDs.size(), (docID - 1) / 4);
        EXPECT_TRUE(store.mergeWordIndexes());
        EXPECT_EQ(segmentsOf(path, "titles"), 1);
        EXPECT_EQ(segmentsOf(path, "texts"), 1);
        EXPECT_EQ(fs::file_size(path.native() + "-wal"), 0u);
        EXPECT_EQ(store.find(readQuery("防火")).docIDs, byTitle.docIDs);
        EXPECT_EQ(store.find(readQuery("防火")).leading, byTitle.leading);
        EXPECT_EQ(store.findInTexts(readQuery("规定 防火门")).docIDs, byText.docIDs);
    };
    {
        LibraryStore store(path);
        write(store, 24);  // more rows than a merge waits for
        merged(store);
        write(store, 4);  // fewer, left for when more come; then a stop
    }
    LibraryStore reopened(path);
    merged(reopened);
}

// lstat looks at a link itself, not its target. The mask keeps the permission, set-ID and sticky
// bits. The 0 for a missing path matches none of the modes expected below.
mode_t modeOf(const fs::path& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(StorePlace, IsTheAccountsOwnAndClosedToOthers) {
    const testing::TempFolder scratch("osmerin-store-own");
    const fs::path store = scratch.path() / "docsite" / "0123456789abcdef" / "library.sqlite";
    {
        LibraryStore own(store);
        ASSERT_TRUE(own.update({{{1, {}}, "GB 1.pdf", "标题"}}, {}));
        EXPECT_EQ(own.path(), store);
        EXPECT_EQ(modeOf(store.parent_path()), 0700u);
        // Checked while the store is open, as SQLite normally removes the log and shared-memory
        // files on the last close.
        for (const char* suffix : {"", "-wal", "-shm"})
            EXPECT_EQ(modeOf(store.native() + suffix), 0600u) << suffix;
    }
    // A folder another account made first, or one open to all, or a link:
    // nothing is written there, and the store is kept beside it, anew.
    const fs::path elsewhere = scratch.path() / "elsewhere";
    fs::create_directory(elsewhere);
    std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> planted = {
        {"open to other accounts",
         [](const fs::path& folder) {
             fs::create_directory(folder);
             chmod(folder.c_str(), 0777);
         }},
        {"a link",
         [&](const fs::path& folder) { fs::create_directory_symlink(elsewhere, folder); }},
    };
    // Giving a folder away takes root, so this case is left out otherwise. Its mode is 0700, so
    // the owner is all that sets it apart from a folder the store would accept.
    if (geteuid() == 0)
        planted.emplace_back("another account's", [](const fs::path& folder) {
            fs::create_directory(folder);
            chmod(folder.c_str(), 0700);
            ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        });
    for (const auto& [why, plant] : planted) {
        SCOPED_TRACE(why);
        const fs::path folder = scratch.path() / "docsite" / ("planted " + why);
        plant(folder);
        std::string told;
        {
            LibraryStore refused(folder / "library.sqlite",
                                 [&](const std::string& line) { told += line + "\n"; });
            ASSERT_TRUE(refused.update({{{1, {}}, "GB 1.pdf", "标题"}}, {}));
            EXPECT_EQ(refused.path().parent_path().parent_path(), scratch.path() / "docsite");
            EXPECT_EQ(modeOf(refused.path().parent_path()), 0700u);
            EXPECT_NE(told.find(folder.native() + " is " + why), std::string::npos) << told;
        }
        EXPECT_TRUE(fs::is_empty(elsewhere));
        // For a link, is_empty would look through to `elsewhere`, already checked.
        if (!fs::is_symlink(folder)) {
            EXPECT_TRUE(fs::is_empty(folder));
        }
    }
}

TEST(StorePlace, IsOutsideTheFolderAndOneForEachFolder) {
    const testing::TempFolder scratch("osmerin-place");
    fs::create_directory(scratch.path() / "a");
    fs::create_directory(scratch.path() / "b");
    // The test's own environment is put back as it was.
    const auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto home = saved("HOME"), xdg = saved("XDG_CACHE_HOME"),
               service = saved("CACHE_DIRECTORY");
    setenv("XDG_CACHE_HOME", (scratch.path() / "cache").c_str(), 1);
    unsetenv("CACHE_DIRECTORY");
    // The checks from here to the restores are EXPECTs: an ASSERT that failed would return and
    // leave the environment changed.
    const fs::path a = storePathFor(scratch.path() / "a");
    EXPECT_EQ(a.parent_path().parent_path(), scratch.path() / "cache" / "osmerin" / "docsite");
    EXPECT_EQ(a, storePathFor(scratch.path() / "b" / ".." / "a"));  // by its real path
    EXPECT_NE(a, storePathFor(scratch.path() / "b"));
    // XDG_CACHE_HOME is still set here, so this shows that CACHE_DIRECTORY comes first; with both
    // gone, .cache under HOME is used.
    setenv("CACHE_DIRECTORY", "/var/cache/osmerin", 1);  // as a service's unit sets it
    EXPECT_EQ(storePathFor(scratch.path() / "a").parent_path().parent_path(),
              fs::path("/var/cache/osmerin/docsite"));
    unsetenv("CACHE_DIRECTORY");
    unsetenv("XDG_CACHE_HOME");
    setenv("HOME", scratch.path().c_str(), 1);
    EXPECT_EQ(storePathFor(scratch.path() / "a").parent_path().parent_path(),
              scratch.path() / ".cache" / "osmerin" / "docsite");
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    };
    restore("HOME", home);
    restore("XDG_CACHE_HOME", xdg);
    restore("CACHE_DIRECTORY", service);
}

}  // namespace
}  // namespace osmerin::docsite
