// Reading documents' pages: the cover's number and title, the reader's
// report, its walls, and a library that lists and finds what it read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/landlock.h>
#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "docsite/library/library.h"
#include "docsite/reader/containment.h"
#include "docsite/reader/cover.h"
#include "docsite/reader/reader_process.h"
#include "docsite/reader/reading_report.h"
#include "tests/support/library_settings.h"
#include "tests/support/office_maker.h"
#include "tests/support/open_file.h"
#include "tests/support/pdf_maker.h"
#include "tests/support/temp_folder.h"

namespace osmerin::docsite {
namespace {

namespace fs = std::filesystem;
using testing::PdfPage;

TEST(Cover, ReadsTheDocumentsOwnNumberAndItsTitle) {
    // A line of a page is its text, the size of its type and, where given, its page; the only row
    // that gives one puts its number on page 2. infoTitle is the Title the document carries in its
    // properties, apart from its pages.
    struct Case {
        const char* what;
        std::vector<PageLine> lines;
        std::string infoTitle;
        Cover expected;
    };
    // The largest type, 26, belongs to the kind of standard and must not be taken for the title.
    // The title is the two lines in 22. The long dash of the number is expected back as a plain
    // hyphen, and the number after 代替 is another document's.
    const std::vector<PageLine> cover = {{"ICS 01.120", 10},
                                         {"中华人民共和国国家标准", 26},
                                         {"GB/T 1.1—2020", 14},
                                         {"代替 GB/T 1.1—2009", 10},
                                         {"标准化工作导则", 22},
                                         {"第1部分：标准化文件的结构和起草规则", 22},
                                         {"Directives for standardization", 12},
                                         {"2020-03-31 发布 2020-10-01 实施", 12},
                                         {"国家市场监督管理总局 发布", 14}};
    // The rows work against each other, so a rule changed for one should be tried on the rest. A
    // part's name (第1部分) is joined to the title with a blank, but a Chinese title merely broken
    // over two lines is joined without one, and one spaced out letter by letter is closed up.
    // Codes are put into their usual form: "DB 11/T" loses its blank and "DBJ15" gains one.
    const Case cases[] = {
        {"a national standard's cover: the kind in larger type than the title",
         cover,
         "",
         {"GB/T 1.1-2020", "标准化工作导则 第1部分：标准化文件的结构和起草规则"}},
        {"the replaced number comes first on the page",
         {{"代替 GB 50016—2006", 10}, {"GB 50016—2014", 14}, {"建筑设计防火规范", 24}},
         "",
         {"GB 50016-2014", "建筑设计防火规范"}},
        {"a filing number, said as one or not",
         {{"备案号：J 1234—2012", 10},
          {"J 1235-2012", 10},
          {"JGJ 3—2010", 14},
          {"高层建筑混凝土结构技术规程", 22}},
         "",
         {"JGJ 3-2010", "高层建筑混凝土结构技术规程"}},
        {"a title spaced out, its issuer a ministry",
         {{"中华人民共和国行业标准", 20},
          {"建 筑 桩 基 技 术 规 范", 24},
          {"住房和城乡建设部", 26}},
         "",
         {"", "建筑桩基技术规范"}},
        {"the number only on the second page",
         {{"企业内部资料", 12}, {"Q/GDW 1168—2013", 12, 2}},
         "",
         {"Q/GDW 1168-2013", "企业内部资料"}},
        {"no Chinese on the cover: the document's Title",
         {{"ISO 9001:2015", 14}, {"Quality management systems", 20}},
         "质量管理体系 要求",
         {"ISO 9001:2015", "质量管理体系 要求"}},
        {"a Title a program put there is no title",
         {{"ISO 9001:2015", 14}},
         "Microsoft Word - 9001终稿.doc",
         {"ISO 9001:2015", ""}},
        {"nothing on the pages", {}, "", {"", ""}},
        {"a title over two lines whose last ends as a kind of standard does",
         {{"中华人民共和国水利行业标准", 20},
          {"SL 252—2017", 14},
          {"水利水电工程等级划分", 26},
          {"及洪水标准", 26},
          {"Standard for rank classification", 12}},
         "",
         {"SL 252-2017", "水利水电工程等级划分及洪水标准"}},
        {"a notice's sentence is no title",
         {{"GB 50016-2014", 12}, {"次修改的原条文同时废止。", 22}, {"建设部公告", 14}},
         "",
         {"GB 50016-2014", "建设部公告"}},
        {"an English cover: its title, not the French one below it",
         {{"INTERNATIONAL STANDARD", 12},
          {"ISO 9001", 20},
          {"Fifth edition 2015-09-15", 10},
          {"Quality management systems —", 16},
          {"Requirements", 16},
          {"Systèmes de management de la qualité — Exigences", 16},
          {"Reference number ISO 9001:2015(E)", 8}},
         "",
         {"ISO 9001", "Quality management systems — Requirements"}},
        {"an English cover whose kind stands in larger type than its title",
         {{"TECHNICAL REPORT", 22},
          {"ISO/TR 10013", 14},
          {"Guidelines for quality management system documentation", 16}},
         "",
         {"ISO/TR 10013", "Guidelines for quality management system documentation"}},
        {"a local standard's number with a blank after its code",
         {{"DB 11/T 695—2017", 14}, {"建筑工程资料管理规程", 24}},
         "",
         {"DB11/T 695-2017", "建筑工程资料管理规程"}},
        {"a local series glued to its code, as people do not write it",
         {{"DBJ15-31-2016", 14}, {"建筑地基基础设计规范", 24}},
         "",
         {"DBJ 15-31-2016", "建筑地基基础设计规范"}},
    };
    for (const Case& c : cases) {
        // No word on OCR is passed here, so the rows are read as exact text.
        const Cover read = readCover(c.lines, c.infoTitle);
        EXPECT_EQ(read.number, c.expected.number) << c.what;
        EXPECT_EQ(read.title, c.expected.title) << c.what;
    }
    // A code OCR read short is the family whose numbers it fits.
    for (const auto& [read, number] :
         {std::pair{"JG 120-2012", "JGJ 120-2012"}, std::pair{"JG/T 122-2000", "JG/T 122-2000"},
          std::pair{"JG 3050-1998", "JG 3050-1998"}}) {
        // With the OCR flag "JG 120-2012" is read as JGJ, while "JG/T 122-2000" and "JG 3050-1998"
        // stay as they are. Without it the next line expects the number untouched, since exact
        // text is not to be corrected.
        EXPECT_EQ(readCover({{read, 14}}, "", true).number, number) << read;
        EXPECT_EQ(readCover({{read, 14}}, "").number, read) << "not read by OCR";
    }
    // A scan's lines measured less surely: one title all the same.
    const Cover scanned = readCover(
        {{"SL 252-2017", 14}, {"水利水电工程等级划分", 26}, {"及洪水标准", 22}}, "", true);
    EXPECT_EQ(scanned.title, "水利水电工程等级划分及洪水标准");
}

TEST(Cover, SaysWhatItReplacesWhenItTakesEffectItsFilingAndItsEnglishTitle) {
    // One line can name several replaced standards, here parted by 、. Their long dashes become
    // hyphens and the two-digit year 95 stays as printed.
    const Cover fire = readCover({{"ICS 13.220.01", 10},
                                  {"中华人民共和国国家标准", 26},
                                  {"GB 50016—2014", 14},
                                  {"代替 GB 50016—2006、GB 50045—95", 10},
                                  {"建筑设计防火规范", 26},
                                  {"Code for fire protection design of buildings", 14},
                                  {"2014-08-27 发布", 12},
                                  {"2015-05-01 实施", 12},
                                  {"备案号：J 1234—2014", 10}},
                                 "");
    EXPECT_EQ(fire.title, "建筑设计防火规范");
    // The second value of a Replacement says whether it is replaced only in part.
    EXPECT_EQ(fire.facts.replaces,
              (std::vector<Replacement>{{"GB 50016-2006", false}, {"GB 50045-95", false}}));
    // The word after a date decides which it is: 发布 makes it the date of issue, 实施 the date it
    // takes effect.
    EXPECT_EQ(fire.facts.issued, (Date{2014, 8, 27}));
    EXPECT_EQ(fire.facts.effective, (Date{2015, 5, 1}));
    EXPECT_EQ(fire.facts.englishTitle, "Code for fire protection design of buildings");
    // Unlike the standards' numbers, the filing number keeps the long dash it was printed with.
    EXPECT_EQ(fire.facts.filing, "J 1234—2014");
    // Partly replacing, both dates on one line without blanks, no filing,
    // and a line that says what replaced something else is no replacement.
    const Cover metal = readCover({{"GB/T 228.1—2010", 14},
                                   {"部分代替 GB/T 228—2002", 10},
                                   {"金属材料 拉伸试验", 26},
                                   {"第1部分：室温试验方法", 26},
                                   {"2010-12-23发布 2011-12-01实施", 12},
                                   {"被代替 GB/T 1—1980", 10}},
                                  "");
    EXPECT_EQ(metal.facts.replaces, (std::vector<Replacement>{{"GB/T 228-2002", true}}));
    EXPECT_EQ(metal.facts.issued, (Date{2010, 12, 23}));
    EXPECT_EQ(metal.facts.effective, (Date{2011, 12, 1}));
    EXPECT_EQ(metal.facts.filing, "");
    // As a PDF's text gives a line spaced out on its page, the blank before
    // the second date gone; and written in characters.
    const Cover glued = readCover({{"GB 2—2000", 14}, {"2020-03-31 发布2020-10-01 实施", 12}}, "");
    EXPECT_EQ(glued.facts.issued, (Date{2020, 3, 31}));
    EXPECT_EQ(glued.facts.effective, (Date{2020, 10, 1}));
    EXPECT_EQ(readCover({{"GB 3—2000", 14}, {"2019年3月13日发布", 12}}, "").facts.issued,
              (Date{2019, 3, 13}));
    // A date that is none is no date.
    EXPECT_EQ(readCover({{"GB 1—2000", 14}, {"2023-13-45 发布", 12}}, "").facts, EditionFacts{});
}

TEST(Cover, ADocumentsTitleIsItsOwnUnlessAProgramMadeIt) {
    // Refused are a program's name before the title, a placeholder, a file's name, blanks alone,
    // and digits with signs but no letters. Chinese and Latin titles pass alike.
    const std::pair<const char*, bool> cases[] = {
        {"建筑设计防火规范", true}, {"Quality management", true}, {"Microsoft Word - 草稿", false},
        {"untitled", false},        {"GB50016.pdf", false},       {"  ", false},
        {"123 - 456", false},
    };
    for (const auto& [title, own] : cases) EXPECT_EQ(isTitleOfItsOwn(title), own) << title;
}

TEST(Cover, OcrSlipsAreMendedOnlyWhereANumberStands) {
    const std::pair<const char*, const char*> cases[] = {
        {"GB/工 50001一2017", "GB/T 50001-2017"},
        {"6B 50010-2010", "GB 50010-2010"},
        {"GBIT 228.1-2021", "GB/T 228.1-2021"},
        {"统一标准", "统一标准"},
        {"第一章 一般规定", "第一章 一般规定"},
        {"6BX 12", "6BX 12"},
        {"工程 CB 12", "工程 CB 12"},
    };
    for (const auto& [read, mended] : cases) EXPECT_EQ(mendedOcrLine(read), mended) << read;
}

TEST(ReadingReport, ReadsBackWhatWasWrittenAndNothingElse) {
    EditionFacts facts;
    facts.replaces = {{"GB/T 1.1-2009", false}, {"GB/T 1.2-2002", true}};
    facts.issued = Date{2020, 3, 31};
    facts.effective = Date{2020, 10, 1};
    facts.englishTitle = "Directives for standardization";
    facts.filing = "J 1234-2020";
    // The text holds lines that look like the report's own fields ("number 5", "text 3"), a form
    // feed and Chinese. It comes back whole only if the reader of the report goes by the lengths
    // given and never searches for the next field's name.
    const DocumentText read{"GB/T 1.1-2020",
                            "标准化工作导则",
                            "number 5\nGB 1\ntext 3\nabc\n第三页的词\f",
                            true,
                            true,
                            facts};
    const std::string report = reportOf(read);
    const auto back = readReport(report);
    // ASSERT, since the fields are read through the optional below.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->number, read.number);
    EXPECT_EQ(back->title, read.title);
    EXPECT_EQ(back->text, read.text);
    EXPECT_TRUE(back->byOcr);
    EXPECT_TRUE(back->scanned);
    EXPECT_EQ(back->facts, facts);
    // The first line of a report, built from readerVersion so that the rows below fail for the
    // fault they name and not for their version.
    const std::string version = "osmerin-read " + std::to_string(readerVersion) + "\n";

    // A field is its name and its length in bytes, a line break, the bytes and a line break: "ocr
    // 1", then "0". In the row that lies, 99 bytes are announced where 2 follow. The hand-written
    // rows carry what comes before their fault, so a field added to the format has to be added to
    // them too, or they are refused for its lack. The last row's text, FF FE, is not valid UTF-8.
    const std::pair<const char*, std::string> broken[] = {
        {"nothing", ""},
        {"cut short", report.substr(0, report.size() - 3)},
        {"more after it", report + "x"},
        {"another version", "osmerin-read 0\n" + report.substr(report.find('\n') + 1)},
        {"a length that lies",
         version + "number 99\nGB\ntitle 0\n\ntext 0\n\nocr 1\n0\nscan 1\n0\nfacts 0\n\n"},
        {"no word on OCR", version + "number 0\n\ntitle 0\n\ntext 0\n\n"},
        {"no word on a scan", version + "number 0\n\ntitle 0\n\ntext 0\n\nocr 1\n0\n"},
        {"OCR neither yes nor no", version + "number 0\n\ntitle 0\n\ntext 0\n\nocr 1\n2\n"},
        {"no facts", version + "number 0\n\ntitle 0\n\ntext 0\n\nocr 1\n0\nscan 1\n0\n"},
        {"a length past any text", version + "number 0\n\ntitle 0\n\ntext 99999999999\n"},
        {"no text", reportOf({"GB 1", "\xFF\xFE", ""})},
    };
    // No partial result is accepted: whatever is wrong, the report as a whole gives nothing.
    for (const auto& [what, bytes] : broken) EXPECT_FALSE(readReport(bytes)) << what;
}

// Runs `check` in a child contained as a reader is: its exit code, 0 also
// where the walls ended it for a call they do not allow (SIGSYS).
int containedChild(void (*check)()) {
    // The walls cannot be tried in the test's own process, as they would stay up for the tests
    // after it. The check is a plain function pointer, so the lambdas passed in can capture
    // nothing.
    const pid_t child = fork();
    if (child == 0) {
        // containReader gives a text when it fails and an empty one when the walls stand. 100 is
        // an exit code no check uses, so a failed start cannot be taken for a shut door.
        if (!containReader({}).empty()) _exit(100);
        check();
        // _exit, here and in the checks, leaves at once. exit would run the handlers and write out
        // the buffers that the child copied from the test process. A check that simply returns
        // counts as 0.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A seccomp filter may end a process with SIGSYS instead of letting the call return an error.
    // Both mean the call was refused, so both give 0.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) return 0;
    // Other signals are moved above 200 to keep them apart from exit codes: SIGABRT, which is 6,
    // gives 206.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

// Each check exits 1 where a door stands open.
TEST(Containment, EveryDoorOutOfAReaderIsShut) {
    const testing::TempFolder folder("osmerin-contained");
    // Static, since the captureless lambda that tries to write has no other way to the path. It is
    // set before the first fork, so the child finds it in its copy of the memory.
    static std::string written;
    written = (folder.path() / "written").native();
    // kill with signal 0 sends nothing and only tells whether a signal would be allowed, so these
    // rows cannot harm the site, the first process or the test's own group if they fail. The fork
    // row exits 1 in both processes, because fork gives 0 to the child and the child's id to the
    // parent.
    const std::pair<const char*, void (*)()> doors[] = {
        {"a socket", [] { _exit(socket(AF_INET, SOCK_STREAM, 0) >= 0 ? 1 : 0); }},
        {"a local socket", [] { _exit(socket(AF_UNIX, SOCK_STREAM, 0) >= 0 ? 1 : 0); }},
        {"io_uring, whose operations open sockets past any filter of calls",
         [] {
             // The kernel reads its options from this block and writes its answer into it; zeroes
             // ask for no options, so that a refusal is not due to bad arguments.
             char params[120] = {};
             _exit(syscall(SYS_io_uring_setup, 8, params) >= 0 ? 1 : 0);
         }},
        {"a signal to the site", [] { _exit(kill(getppid(), 0) == 0 ? 1 : 0); }},
        {"a signal to the first process", [] { _exit(kill(1, 0) == 0 ? 1 : 0); }},
        {"a signal to the process group", [] { _exit(kill(0, 0) == 0 ? 1 : 0); }},
        {"a file written",
         [] { _exit(open(written.c_str(), O_WRONLY | O_CREAT, 0600) >= 0 ? 1 : 0); }},
        {"a file opened to write", [] { _exit(open("/dev/null", O_RDWR) >= 0 ? 1 : 0); }},
        {"a process", [] { _exit(fork() >= 0 ? 1 : 0); }},
        {"a program",
         [] {
             char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
             execv("/bin/true", argv);
             _exit(0);
         }},
        {"another's memory", [] { _exit(ptrace(PTRACE_ATTACH, getppid(), 0, 0) == 0 ? 1 : 0); }},
        {"its limits raised",
         [] {
             // Asks for both the soft and the hard limit. A process may lower its hard limit
             // freely but needs a privilege to raise it again, so a limit on processor time has to
             // hold against the reader itself.
             const rlimit more{RLIM_INFINITY, RLIM_INFINITY};
             _exit(setrlimit(RLIMIT_CPU, &more) == 0 ? 1 : 0);
         }},
    };
    for (const auto& [what, check] : doors) EXPECT_EQ(containedChild(check), 0) << what;
    // Looked for from the test process, which has no walls, so the answer does not depend on what
    // the contained child was able to see.
    EXPECT_FALSE(fs::exists(written));
    // Where the kernel has Landlock, no file outside the system's data.
    const long landlock =
        syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    // With no attributes, size 0 and the version flag, the call makes no ruleset and returns the
    // number of the interface the kernel offers, from 1 up. Without Landlock it returns -1, and
    // the check is left out because the other walls do not promise it.
    if (landlock >= 1) {
        EXPECT_EQ(containedChild([] { _exit(open("/etc/hostname", O_RDONLY) >= 0 ? 1 : 0); }), 0);
    }
}

// The sense is turned round against the test above: a check exits 0 where the call succeeds and 1
// where it is refused. A SIGSYS also counts as 0 in containedChild, so a check proves most where
// its call would be refused with an error.
TEST(Containment, WhatReadingNeedsStaysOpen) {
    // The system's data, read only; threads; the time; its own abort.
    EXPECT_EQ(
        containedChild([] { _exit(open("/usr/share", O_RDONLY | O_DIRECTORY) >= 0 ? 0 : 1); }), 0);
    // fontconfig's caches, without which each reader scans every font.
    if (fs::exists("/var/cache/fontconfig")) {
        EXPECT_EQ(containedChild([] {
                      _exit(open("/var/cache/fontconfig", O_RDONLY | O_DIRECTORY) >= 0 ? 0 : 1);
                  }),
                  0);
    }
    // Linux makes threads and processes by the same family of calls, so the walls have to tell
    // them apart: fork is refused in the test above, and this must work. The join shows that the
    // thread really ran.
    EXPECT_EQ(containedChild([] {
                  int ran = 0;
                  std::thread([&] { ran = 1; }).join();
                  _exit(ran == 1 ? 0 : 1);
              }),
              0);
    EXPECT_EQ(containedChild([] {
                  // 64 << 20 is 64 MiB, which has to fit under whatever memory limit the reader is
                  // given.
                  void* memory = malloc(64 << 20);
                  _exit(memory != nullptr && time(nullptr) > 0 ? 0 : 1);
              }),
              0);
    // abort must end the child by SIGABRT, 200 + 6 = 206. Were raising the signal forbidden, the
    // child would end in some other way, and a crash could not be told from a call refused.
    EXPECT_EQ(containedChild([] { abort(); }), 200 + SIGABRT);
}

TEST(Containment, AReaderWhoseSiteWasKilledEndsToo) {
    // site: a process that starts a contained reader and is killed; the
    // reader holds the write end of a pipe, so its end is seen as the
    // pipe's.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // Three processes: the test, the site it forks, and the reader the site forks. The reader is
    // the test's grandchild, so waitpid cannot report its end, and the pipe has to.
    const pid_t site = fork();
    if (site == 0) {
        if (fork() == 0) {
            if (!containReader({}).empty()) _exit(100);
            // pause returns after a handled signal, hence the loop: the reader must never end of
            // its own accord.
            for (;;) pause();
        }
        for (;;) pause();
    }
    // The test's own copy of the write end has to go, or the pipe would stay open whatever becomes
    // of the reader.
    close(ends[1]);
    // SIGKILL cannot be caught, so the site gets no chance to end its reader; that has to come
    // from the way the reader was contained.
    kill(site, SIGKILL);
    // Waits until the site is really gone, with its copy of the write end, and leaves no zombie
    // behind.
    waitpid(site, nullptr, 0);
    // poll also reports a pipe whose last writer has closed it, whatever events were asked for, so
    // it returns 1 when the reader ends and 0 after the sixty seconds.
    pollfd ended{ends[0], POLLIN, 0};
    // Bounded only so that a failure does not hang the run.
    ASSERT_EQ(poll(&ended, 1, 60'000), 1) << "the reader ran on";
    char byte;
    // A read of 0 bytes is the end of the pipe; anything else would mean that poll had woken for
    // data.
    EXPECT_EQ(read(ends[0], &byte, 1), 0);
    close(ends[0]);
}

// Reads a file in a reader of its own, as the library does.
ReadOutcome readFile(const fs::path& path, bool ocr = true) {
    // Both reader programs come from the build as macros. ocr can be switched off, so that a test
    // can see what a scan gives without it.
    ReaderSettings settings;
    settings.program = OSMERIN_READ_PROGRAM;
    settings.fullProgram = OSMERIN_READ_FULL_PROGRAM;
    settings.ocr = ocr;
    // The reader is handed an open descriptor, never the path, so a number or title in the outcome
    // cannot come from the file's name.
    return testing::readOpen(path, [&](int fd) { return readInReader(fd, settings); });
}

TEST(Reader, ReceivesNoDescriptorOfTheSitesButTheDocumentAndItsPipe) {
    const testing::TempFolder folder("osmerin-descriptors");
    // A "reader" that counts what it holds: its document is the script.
    const fs::path script = folder.path() / "count.sh";
    // ls finds its own 0, 1 and 2 and the descriptor it lists the folder through: 4 lines, plus 10
    // makes exit code 14. One descriptor too many would make it 15. The temporary stream closes at
    // the end of the statement, so the script is complete before it is opened.
    std::ofstream(script) << "exit $(( $(/bin/ls /proc/self/fd | /usr/bin/wc -l) + 10 ))\n";
    // Left open across exec on purpose: it stays out of the reader only if readInReader closes
    // what it does not mean to pass on.
    const int leaked = open("/dev/null", O_RDONLY);  // not close-on-exec
    ASSERT_GE(leaked, 0);
    // This one closes itself on exec, so the script can hold the document only where readInReader
    // puts it.
    const int fd = open(script.c_str(), O_RDONLY | O_CLOEXEC);
    ReaderSettings settings;
    settings.program = "/bin/sh";
    const ReadOutcome outcome = readInReader(fd, settings);
    close(fd);
    close(leaked);
    // 0, 1, 2 and the folder ls reads its list from, as 10 more.
    EXPECT_EQ(outcome.failure, "读取程序以未知代码 14 结束");
}

// Two pages that follow the cover in a sample standard, so 溶解氧 stands on page 3. The library test
// below expects that page number as well as the word.
const std::vector<PdfPage> bodyPages = {
    {{"1 范围", 14}, {"本文件规定了标准化文件的结构。", 12}},
    {{"3 术语和定义", 14}, {"锅炉给水的溶解氧应低于限值。", 12}}};

TEST(Reader, ReadsACoversNumberAndTitleAndEveryPagesText) {
    const testing::TempFolder folder("osmerin-reader");
    const fs::path pdf = folder.path() / "scan0001.pdf";
    testing::writeTextPdf(
        pdf,
        testing::standardPages(
            "GB/T 1.1—2020", {"标准化工作导则", "第1部分：标准化文件的结构和起草规则"}, bodyPages));
    const ReadOutcome outcome = readFile(pdf);
    // A failure's own words are printed when there is no reading, and ASSERT keeps the lines below
    // from using an empty one.
    ASSERT_TRUE(outcome.read) << outcome.failure;
    EXPECT_EQ(outcome.read->number, "GB/T 1.1-2020");
    EXPECT_EQ(outcome.read->title, "标准化工作导则 第1部分：标准化文件的结构和起草规则");
    EXPECT_NE(outcome.read->text.find("锅炉给水的溶解氧"), std::string::npos) << outcome.read->text;
}

TEST(Reader, AScanGivesNoTextAndAHostileFileLosesItselfAlone) {
    const testing::TempFolder folder("osmerin-hostile");
    const fs::path& at = folder.path();
    // A page that is only a picture, then four files that are damaged or odd in different ways.
    // The 3000 blank pages are a valid document.
    testing::writeScannedPdf(at / "scan.pdf",
                             testing::standardPages("GB 50016—2014", {"建筑设计防火规范"}));
    testing::writeTruncatedPdf(at / "truncated.pdf");
    testing::writeLoopingPdf(at / "loop.pdf");
    testing::writeEmptyPagesPdf(at / "empty.pdf", 3000);
    std::ofstream(at / "not.pdf") << "<html>not a PDF</html>";

    // With OCR off the picture's words are out of reach, so the number, title and text must be
    // empty. scanned still says that there is something OCR could read.
    const ReadOutcome scan = readFile(at / "scan.pdf", false);
    ASSERT_TRUE(scan.read) << scan.failure;
    EXPECT_EQ(scan.read->number, "");
    EXPECT_EQ(scan.read->title, "");
    EXPECT_EQ(scan.read->text.find_first_not_of("\n\f "), std::string::npos);
    EXPECT_TRUE(scan.read->scanned);
    // Blank pages are no scan: nothing for OCR.
    const ReadOutcome empty = readFile(at / "empty.pdf");
    ASSERT_TRUE(empty.read) << empty.failure;
    EXPECT_FALSE(empty.read->scanned);
    // One form feed to a page, blank ones included. This is what lets a place in the text be
    // turned into a page number.
    EXPECT_EQ(std::count(empty.read->text.begin(), empty.read->text.end(), '\f'), 3000);
    EXPECT_EQ(empty.read->text.find_first_not_of("\n\f "), std::string::npos);
    // A file of another kind is told by its content, since the reader never sees the ending of the
    // name.
    EXPECT_EQ(readFile(at / "not.pdf").failure, "文件已损坏，或不是可读的 PDF 或 Word 文档");
    // Whatever poppler makes of these, each ends with a verdict of its own.
    for (const char* name : {"truncated.pdf", "loop.pdf"}) {
        const ReadOutcome outcome = readFile(at / name);
        // True when exactly one of the two is there: a reading with no failure, or a failure with
        // no reading. Both together, or neither, would compare equal and fail.
        EXPECT_TRUE(outcome.read.has_value() != !outcome.failure.empty()) << name;
        // startFailed stands for trouble in starting the reader, which would say nothing about the
        // document. Here the fault must be laid on the file.
        EXPECT_FALSE(outcome.startFailed) << name;
    }
}

TEST(Reader, ACoverThatIsAScanIsReadByOcrAndMarkedSo) {
    if (!fs::exists("/usr/share/tesseract-ocr/5/tessdata/chi_sim.traineddata"))
        GTEST_SKIP() << "Tesseract's Chinese model is not installed";
    const testing::TempFolder folder("osmerin-ocr");
    // Each row has the number as printed, the title, the angle the page is turned by, and the
    // number expected back. The angles are small and go both ways, as pages lie in a scanner.
    const struct {
        std::string number;
        std::string title;
        double skew;
        std::string read;
    } cases[] = {
        {"GB 50016—2014", "建筑设计防火规范", 1.5, "GB 50016-2014"},
        {"DB11/T 1234—2019", "城市道路照明设施管理规范", 0.7, "DB11/T 1234-2019"},
        {"GB/T 228.1—2021", "金属材料 拉伸试验", -1, "GB/T 228.1-2021"},
    };
    int dated = 0;
    for (const auto& c : cases) {
        // The same path for each row, written over, with a name that gives away neither number nor
        // title.
        const fs::path scan = folder.path() / "scan0001.pdf";
        testing::writeScannedPdf(scan, testing::standardPages(c.number, {c.title}), c.skew);
        const ReadOutcome outcome = readFile(scan);
        ASSERT_TRUE(outcome.read) << outcome.failure;
        EXPECT_EQ(outcome.read->number, c.read);
        EXPECT_EQ(outcome.read->title, c.title);
        EXPECT_TRUE(outcome.read->byOcr);
        // Its dates too, which OCR reads with a dot for a dash now and then;
        // a date it garbles (2020-10.0i) is left unsaid, never misread.
        const auto effective = outcome.read->facts.effective;
        // The sample cover always carries 2020-10-01, so any other date is a misreading. No date
        // at all is accepted for a single scan.
        EXPECT_TRUE(!effective || *effective == (Date{2020, 10, 1})) << c.number;
        dated += effective.has_value();
    }
    // Keeps the leniency above from hiding a loss of all dates: at least one of the three scans
    // must give its date.
    EXPECT_GE(dated, 1);
}

TEST(Reader, AWordDocumentGivesItsNumberItsOwnTitleOrFirstHeadingAndItsText) {
    const testing::TempFolder folder("osmerin-docx");
    const fs::path& at = folder.path();
    // A paragraph is its text, its style and, where given, the size of its type. The title and the
    // first heading are told by their styles "Title" and "Heading1", while the first line has the
    // larger type without being the title.
    const std::vector<testing::DocxParagraph> paragraphs = {
        {"中华人民共和国国家标准", "", 52},
        {"GB 50016—2014", "", 28},
        {"建筑设计防火规范", "Title"},
        {"1 总则", "Heading1"},
        {"锅炉给水的溶解氧 & <应> 低于限值。", ""},
    };
    // The last argument is the title in the document's properties. This one differs from the
    // paragraph in style "Title", so the result shows which of the two wins; the next one is a
    // program's default and must give way to that paragraph.
    testing::writeDocx(at / "titled.docx", paragraphs, "建筑设计防火规范（2018年版）");
    testing::writeDocx(at / "untitled.docx", paragraphs, "Microsoft Word - 草稿.docx");
    testing::writeInflatingDocx(at / "bomb.docx", std::size_t{300} << 20);
    // Opens with the four bytes that mark a zip archive, as a Word document does, and has no
    // archive after them. It passes a look at the first bytes and must fail on unpacking.
    std::ofstream(at / "not.docx") << "PK\x03\x04 no zip after all";

    const ReadOutcome titled = readFile(at / "titled.docx");
    ASSERT_TRUE(titled.read) << titled.failure;
    EXPECT_EQ(titled.read->number, "GB 50016-2014");
    EXPECT_EQ(titled.read->title, "建筑设计防火规范（2018年版）");
    // The ampersand and the angle brackets are escaped in the document's XML and must come back as
    // plain characters.
    EXPECT_NE(titled.read->text.find("溶解氧 & <应> 低于"), std::string::npos);
    const ReadOutcome untitled = readFile(at / "untitled.docx");
    ASSERT_TRUE(untitled.read) << untitled.failure;
    EXPECT_EQ(untitled.read->title, "建筑设计防火规范");
    // A body that inflates far: a verdict, and at most the text kept.
    const ReadOutcome bomb = readFile(at / "bomb.docx");
    EXPECT_FALSE(bomb.startFailed);
    // Stopping with a failure and keeping a shortened text are both accepted; a text longer than
    // mostText is not.
    if (bomb.read) {
        EXPECT_LE(bomb.read->text.size(), mostText);
    }
    EXPECT_EQ(readFile(at / "not.docx").failure, "文件已损坏，或不是可读的 PDF 或 Word 文档");
}

TEST(Reader, ADocumentThatInflatesPastTheLimitIsStopped) {
    const testing::TempFolder folder("osmerin-bomb");
    const fs::path bomb = folder.path() / "bomb.pdf";
    // 600 << 20 is 600 MiB once unpacked. The next line makes sure the file itself is below 4 MiB,
    // so it cannot be its size on disk that stops the reading.
    testing::writeInflatingPdf(bomb, std::size_t{600} << 20);
    EXPECT_LT(fs::file_size(bomb), std::uintmax_t{4} << 20);
    const ReadOutcome outcome = readFile(bomb);
    EXPECT_FALSE(outcome.read);
    // A reader stopped for its memory did start, so this is a verdict on the document.
    EXPECT_FALSE(outcome.startFailed);
    EXPECT_NE(outcome.failure.find("内存"), std::string::npos) << outcome.failure;
}

TEST(Readings, ACoverFillsWhatTheNameLacksAndOnlyForTheFileItRead) {
    // A record as the folder's listing would make it from a file's name. Its key is derived from
    // the same number, and its identity equals that of the reading below, so the two belong
    // together.
    const auto named = [](std::string number, std::string title) {
        DocumentRecord record;
        record.relative = "a.pdf";
        record.number = number;
        record.key = numberKey(number);
        record.title = std::move(title);
        record.identity = {1, 2, 3, 4};
        return record;
    };
    const StoredReading cover{.docID = 7,
                              .identity = {1, 2, 3, 4},
                              .readerVersion = readerVersion,
                              .number = "GB 50016-2014",
                              .title = "建筑设计防火规范"};
    // What the name gives, what the reading gives, and the record expected from both. otherKey is
    // filled only where the name and the cover give different numbers, so that the document is
    // found by either. In the last row a reading that failed contributes nothing, though it has a
    // number and a title.
    const struct {
        const char* what;
        DocumentRecord name;
        StoredReading read;
        std::string number;
        std::string title;
        std::string otherKey;
    } cases[] = {
        {"scan0001.pdf: the cover's number and title", named("", "scan0001"), cover,
         "GB 50016-2014", "建筑设计防火规范", ""},
        {"a number alone: the cover's title", named("GB 50016-2014", ""), cover, "GB 50016-2014",
         "建筑设计防火规范", ""},
        {"the name's own number and title win; the cover's number finds it too",
         named("GB 50016-2006", "旧版规范"), cover, "GB 50016-2006", "旧版规范",
         numberKey("GB 50016-2014")},
        {"a title-only name keeps its Chinese title where the cover has no number",
         named("", "消防手册"), StoredReading{.number = "", .title = "第一章"}, "", "消防手册", ""},
        {"a name holding a real title keeps it beside a cover's other title",
         named("", "住房和城乡建设部关于发布国家标准《建筑设计防火规范》局部修订的公告"), cover,
         "GB 50016-2014", "住房和城乡建设部关于发布国家标准《建筑设计防火规范》局部修订的公告", ""},
        {"unless the cover gives the same standard's title in full", named("", "防火规范"), cover,
         "GB 50016-2014", "建筑设计防火规范", ""},
        {"what a program called the file is no title", named("", "新建 Microsoft Word 文档"), cover,
         "GB 50016-2014", "建筑设计防火规范", ""},
        {"a document that could not be read is as its name says", named("", "scan0001"),
         StoredReading{.number = "GB 1", .title = "x", .failure = "有密码保护"}, "", "scan0001",
         ""},
    };
    for (const auto& c : cases) {
        // Merges the name's record with the reading; neither of the two is changed.
        const DocumentRecord listed = listedRecord(c.name, c.read);
        EXPECT_EQ(listed.number, c.number) << c.what;
        EXPECT_EQ(listed.title, c.title) << c.what;
        EXPECT_EQ(listed.otherKey, c.otherKey) << c.what;
    }
    // Kept for the file as it was read, by this version of the reader.
    DocumentReadings readings;
    readings.keep(cover);
    DocumentRecord record = named("", "scan0001");
    // A reading counts for a document only if the id, the file's identity and the reader's version
    // all agree. The checks below break one of the three at a time.
    EXPECT_TRUE(readings.holds(7, record));
    EXPECT_FALSE(readings.holds(8, record));
    // A file of another size is another content, so the reading kept for it no longer holds and
    // the document has to be read again.
    record.identity.bytes = 5;
    EXPECT_FALSE(readings.holds(7, record));
    StoredReading older = cover;
    // The older reading is kept under the same id and takes the place of the first. Raising
    // readerVersion therefore has documents read again. The record is made afresh, because the one
    // above has had its size changed and would fail for that reason.
    older.readerVersion = readerVersion - 1;
    readings.keep(older);
    EXPECT_FALSE(readings.holds(7, named("", "scan0001")));
}

// A library whose documents are read by the reader, its store kept apart
// so that a restart finds what was read.
class ReadLibrary : public ::testing::Test {
  protected:
    std::unique_ptr<Library> open() {
        LibrarySettings settings = testing::lookedAtEvery(std::chrono::milliseconds(200));
        // In a folder of its own, so that the library's writes to its store do not touch the
        // folder it watches. Opening again on the same two folders is what makes a restart in a
        // test.
        settings.store = store_.path() / "library.sqlite";
        settings.reader.program = OSMERIN_READ_PROGRAM;
        settings.reader.fullProgram = OSMERIN_READ_FULL_PROGRAM;
        settings.readers = 2;
        // The lock is there because lines are told from the library's threads while the test reads
        // them. The function holds a pointer to the fixture, so a library must be gone before the
        // fixture is; the tests keep theirs in local variables.
        settings.tell = [this](const std::string& line) {
            {
                const std::lock_guard lock(toldMutex_);
                told_.push_back(line);
            }
            // Called after the lock is released, so a waiting test does not wake only to wait for
            // the mutex.
            toldMore_.notify_all();
        };
        return std::make_unique<Library>(folder_.path(), std::move(settings));
    }
    // Whether a line holding `part` is told from the `from`th on, within ten seconds.
    bool toldFrom(std::size_t from, const std::string& part) {
        std::unique_lock lock(toldMutex_);
        // The condition is tried before the first wait, so a line told before the call also
        // counts, provided it stands at `from` or later. `from` may not exceed the number of lines
        // told so far.
        return toldMore_.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::any_of(
                told_.begin() + static_cast<std::ptrdiff_t>(from), told_.end(),
                [&](const std::string& line) { return line.find(part) != std::string::npos; });
        });
    }
    // The index once every document is read or found unreadable.
    std::shared_ptr<const LibraryDocuments> read(const Library& library) {
        // The result of the wait is dropped: after a minute the index is returned as it stands,
        // and the callers' checks of the progress report a reading that did not finish.
        testing::eventually(
            library,
            [&] {
                const auto index = library.index();
                // There may be no index yet, hence the first condition. Documents found unreadable
                // count as read too, otherwise a damaged file would hold this up for good.
                return index && index->readingProgress().read == index->readingProgress().readable;
            },
            std::chrono::seconds(60));
        return library.index();
    }
    std::vector<std::string> told() {
        // Returns a copy made under the lock, so the caller can walk through it while more lines
        // are told.
        const std::lock_guard lock(toldMutex_);
        return told_;
    }
    // Those found by number, or by title, not by the words of their texts
    // (every cover here names the number it replaces).
    static std::vector<ListedDocument> named(const LibraryDocuments& index,
                                             const std::string& query) {
        auto found = index.search(readQuery(query), 0, 100);
        // Matches by text come last in the order shown, so cutting their number off the end leaves
        // those by number and title: 3 in total with 2 by text keeps the first. This needs the
        // whole result within the 100 asked for; with more, resize would add empty documents.
        found.shown.resize(found.total - found.byText);
        return found.shown;
    }

    const testing::TempFolder folder_{"osmerin-read-library"};
    const testing::TempFolder store_{"osmerin-read-store"};
    std::mutex toldMutex_;
    std::condition_variable toldMore_;
    std::vector<std::string> told_;
};

TEST_F(ReadLibrary, CoversNameWhatTheirFilesDoNotAndTextsFindTheirDocuments) {
    const fs::path& at = folder_.path();
    // Four names for four cases: nothing of use in the name, a number alone, a number with a title
    // that the cover contradicts, and a file that is no PDF.
    testing::writeTextPdf(at / "scan0001.pdf",
                          testing::standardPages("GB/T 1.1—2020", {"标准化工作导则"}, bodyPages));
    testing::writeTextPdf(at / "GB 50016-2014.pdf",
                          testing::standardPages("GB 50016—2014", {"建筑设计防火规范"}));
    testing::writeTextPdf(at / "GB 50009-2012 建筑结构荷载规范.pdf",
                          testing::standardPages("GB 50009—2012", {"荷载规范的另一个标题"}));
    std::ofstream(at / "下载 (3).pdf") << "<html>no PDF</html>";

    auto library = open();
    auto index = read(*library);
    ASSERT_TRUE(index);
    // The unreadable file is counted as read: three covers and one failure make 4 of 4.
    EXPECT_EQ(index->readingProgress().read, 4u);
    EXPECT_EQ(index->readingProgress().readable, 4u);

    // Found by its cover's number and title, whatever the file is called.
    auto byNumber = named(*index, "GB/T 1.1");
    ASSERT_EQ(byNumber.size(), 1u);
    EXPECT_EQ(byNumber[0].number, "GB/T 1.1-2020");
    EXPECT_EQ(byNumber[0].title, "标准化工作导则");
    ASSERT_EQ(named(*index, "工作导则").size(), 1u);
    // The title must lead to the same document as the number, and the size is checked first
    // because the list is indexed.
    EXPECT_EQ(named(*index, "工作导则")[0].docID, byNumber[0].docID);
    // A number alone in the name: the cover's title. A name's own title
    // stays.
    ASSERT_EQ(named(*index, "GB 50016").size(), 1u);
    EXPECT_EQ(named(*index, "GB 50016")[0].title, "建筑设计防火规范");
    EXPECT_EQ(named(*index, "防火").size(), 1u);
    ASSERT_EQ(named(*index, "GB 50009").size(), 1u);
    EXPECT_EQ(named(*index, "GB 50009")[0].title, "建筑结构荷载规范");
    // What the cover says of its edition, with the number and title.
    const EditionFacts* facts = index->editions()->facts("GB/T 1.1-2020");
    // ASSERT, since the facts are read through the pointer below.
    ASSERT_NE(facts, nullptr);
    EXPECT_EQ(facts->replaces, (std::vector<Replacement>{{"GB/T 1.1-2009", false}}));
    EXPECT_EQ(facts->issued, (Date{2020, 3, 31}));
    EXPECT_EQ(facts->effective, (Date{2020, 10, 1}));
    EXPECT_EQ(facts->englishTitle, "Directives for standardization");
    // The day is passed in, so the answer does not change with the date of the run. By 2024 the
    // edition of 2020, in effect since 2020-10-01, has replaced that of 2009, though no file of
    // the older one is in the folder.
    EXPECT_EQ(index->editions()->standing("GB/T 1.1-2009", Date{2024, 1, 1}).status,
              EditionStatus::replaced);
    // A phrase from the third page, with a passage that marks it.
    const auto byText = index->search(readQuery("溶解氧"), 0, 100);
    EXPECT_EQ(byText.byText, 1u);
    ASSERT_EQ(byText.shown.size(), 1u);
    EXPECT_EQ(byText.shown[0].docID, byNumber[0].docID);
    EXPECT_NE(byText.shown[0].passage.find("\x01溶解氧\x02"), std::string::npos)
        << byText.shown[0].passage;
    // Its page, for the browser to open the document at.
    EXPECT_EQ(byText.shown[0].passagePage, 3u);
    // Typed in the other script: found by its folded words, marked by them.
    const auto folded = index->search(readQuery("鍋爐"), 0, 100);
    ASSERT_EQ(folded.byText, 1u);
    EXPECT_NE(folded.shown.back().passage.find("\x01锅炉\x02"), std::string::npos)
        << folded.shown.back().passage;
    // What could not be read, and why.
    ASSERT_EQ(index->unread().size(), 1u);
    // Listed under its path with the reader's own failure, which is what the page of unread
    // documents shows.
    EXPECT_EQ(index->unread()[0].path, "下载 (3).pdf");
    EXPECT_EQ(index->unread()[0].failure, "文件已损坏，或不是可读的 PDF 或 Word 文档");

    // A restart reads nothing again, and lists what was read at once.
    library.reset();
    const std::size_t toldBefore = told().size();
    library = open();
    // Taken at once, without the wait in read(): the counts below must come from the store and not
    // from reading the documents a second time.
    index = library->index();
    ASSERT_TRUE(index);
    EXPECT_EQ(index->readingProgress().read, 4u);
    EXPECT_EQ(named(*index, "GB/T 1.1").size(), 1u);
    EXPECT_EQ(index->search(readQuery("溶解氧"), 0, 100).byText, 1u);
    // Once stored, it asks for the documents not read yet: none.
    ASSERT_TRUE(toldFrom(toldBefore, "documents are searched"));
    for (std::size_t i = toldBefore; i < told().size(); ++i)
        EXPECT_EQ(told()[i].find("read the pages"), std::string::npos) << told()[i];

    // A file changed is read again.
    testing::writeTextPdf(at / "GB 50016-2014.pdf",
                          testing::standardPages("GB 50016—2014", {"建筑防火通用规范"}));
    // Waits for the new title instead of for the progress, which may still show the old reading as
    // complete before the change is noticed.
    testing::eventually(
        *library, [&] { return !named(*library->index(), "通用规范").empty(); },
        std::chrono::seconds(30));
    ASSERT_EQ(named(*library->index(), "通用规范").size(), 1u);
    // The name gives only the number, so the title can only have come from the second reading of
    // the cover.
    EXPECT_EQ(named(*library->index(), "GB 50016")[0].title, "建筑防火通用规范");
}

TEST_F(ReadLibrary, HostileDocumentsAreRecordedAndTheLibraryAnswersMeanwhile) {
    const fs::path& at = folder_.path();
    // Four files made to cost the reader memory or time, or to break it, beside one ordinary
    // standard that must come through unharmed.
    testing::writeInflatingPdf(at / "bomb.pdf", std::size_t{600} << 20);
    testing::writeTruncatedPdf(at / "truncated.pdf");
    testing::writeLoopingPdf(at / "loop.pdf");
    testing::writeEmptyPagesPdf(at / "empty.pdf", 3000);
    testing::writeTextPdf(at / "GB 50016-2014.pdf",
                          testing::standardPages("GB 50016—2014", {"建筑设计防火规范"}));
    auto library = open();
    // Searches answer by name while the reader works through them.
    const auto first = library->index();
    ASSERT_TRUE(first);
    EXPECT_EQ(named(*first, "GB 50016").size(), 1u);
    const auto index = read(*library);
    ASSERT_TRUE(index);
    // Each of the five has come to an end, with a text or with a failure; none is left pending.
    EXPECT_EQ(index->readingProgress().read, 5u);
    // Looked up by path, since the order in which two readers finish does not have to be the same
    // from run to run.
    const auto bomb = std::find_if(index->unread().begin(), index->unread().end(),
                                   [](const UnreadDocument& d) { return d.path == "bomb.pdf"; });
    // Has to pass before the iterator is used on the next line.
    ASSERT_NE(bomb, index->unread().end());
    EXPECT_NE(bomb->failure.find("内存"), std::string::npos) << bomb->failure;
    // The cover's title for a name with only a number: the reading of the ordinary document
    // succeeded beside the others.
    EXPECT_EQ(named(*index, "GB 50016")[0].title, "建筑设计防火规范");
}

}  // namespace
}  // namespace osmerin::docsite
