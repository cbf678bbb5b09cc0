// The local site as a server: downloads as RFC 9110 has them, files that
// cannot hold it up, bounded requests, pipelining, and slow clients.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "docsite/http/form_fields.h"
#include "docsite/http/http_date.h"
#include "docsite/library/library.h"
#include "site/result_page.h"
#include "site/site_access.h"
#include "tests/support/http_exchange.h"
#include "tests/support/loopback_server.h"
#include "tests/support/served_folder.h"
#include "tests/support/temp_folder.h"

namespace osmerin::docsite {
namespace {

namespace fs = std::filesystem;
using testing::Answer;

// Byte i is the letter at i % 26, so a wrong offset shows in the body. Byte 995 is the letter at
// 7, and the last five bytes are "hijkl".
std::string thousandBytes() {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>('a' + i % 26);
    return bytes;
}

// Each test gets a folder with two files and a server for it. Files a test adds later are found
// only when the folder is looked at again, which is why tests wait with eventuallyFound before
// asking for them.
class SiteServer : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::makeFile(folder_ / "GB 1-2000 thousand.pdf", 1000, content_);
        testing::makeFile(folder_ / "GB 2-2000 empty.pdf");
        served_.serve();
    }

    std::vector<ResultEntry> search(const std::string& query) const {
        return served_.search(query);
    }
    // The download address of the one document a search for `query` lists.
    std::string fileOf(const std::string& query) const {
        // ASSERT cannot be used in a function that returns a value. Where the search finds
        // nothing, the failure is noted and an address that names no document is returned instead
        // of reading an empty list.
        const auto entries = search(query);
        EXPECT_EQ(entries.size(), 1u) << query;
        return entries.empty() ? "/library/none" : "/library/" + entries[0].docID;
    }
    Answer get(const std::string& target, const std::string& extraHeaders = "") const {
        // An exchange without an answer becomes an empty Answer, so a test fails on its status
        // instead of reading a missing value.
        return testing::get(served_.port(), target, extraHeaders).value_or(Answer{});
    }

    const std::string content_ = thousandBytes();
    testing::ServedFolder served_{"osmerin-server"};
    // Refers into `served_`, so it must stay declared after it.
    const fs::path& folder_ = served_.folder();
};

TEST_F(SiteServer, AnswersByteRangesAsRfc9110HasThem) {
    const std::string file = fileOf("GB 1");
    // The same ten bytes asked for 501 times. The case below expects the file to be sent once and
    // whole.
    std::string manyCopies = "bytes=0-9";
    for (int i = 0; i < 500; ++i) manyCopies += ",0-9";
    // `length` is also the Content-Length expected, so the rows answered 416 ask for an empty
    // body.
    struct Case {
        std::string range;
        int status;
        std::string contentRange;   // "" for none
        std::size_t first, length;  // of the body in the file
    };
    // A last byte past the end is cut to the file: 990-2000 becomes 990-999, ten bytes. A suffix
    // longer than the file gives all of it, still as 206. Ranges that start at 1000 or beyond have
    // no byte to send and get 416. The number 18446744073709551616 is 2^64, one more than 64 bits
    // can hold, and is ignored rather than wrapped to 0.
    const Case cases[] = {
        {"", 200, "", 0, 1000},
        {"bytes=0-4", 206, "bytes 0-4/1000", 0, 5},
        {"bytes=990-2000", 206, "bytes 990-999/1000", 990, 10},  // clamped to the file
        {"bytes=100-", 206, "bytes 100-999/1000", 100, 900},
        {"bytes=-5", 206, "bytes 995-999/1000", 995, 5},
        {"bytes=-5000", 206, "bytes 0-999/1000", 0, 1000},
        {"Bytes = 0-4 ", 200, "", 0, 1000},  // no blank before '=': not a range set
        {"bytes=1000-", 416, "bytes */1000", 0, 0},
        {"bytes=5000-6000", 416, "bytes */1000", 0, 0},
        {"bytes=-0", 416, "bytes */1000", 0, 0},
        {"bytes=1000-,2000-3000", 416, "bytes */1000", 0, 0},
        {"bytes=0-4, 2000-3000", 206, "bytes 0-4/1000", 0, 5},  // only one lies in the file
        {"bytes=0-4,10-14", 200, "", 0, 1000},                  // several: the whole file
        {manyCopies, 200, "", 0, 1000},
        {"bytes=5-2", 200, "", 0, 1000},  // malformed ones are ignored
        {"bytes=abc", 200, "", 0, 1000},
        {"bytes=18446744073709551616-", 200, "", 0, 1000},
        {"items=0-4", 200, "", 0, 1000},
    };
    for (const auto& c : cases) {
        // Cut short because the row of copies would fill the message of a failed check.
        SCOPED_TRACE(c.range.substr(0, 40));
        // The first row sends no Range line at all, which is not the same as an empty one.
        const Answer answer = get(file, c.range.empty() ? "" : "Range: " + c.range + "\r\n");
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.header("Content-Range"), c.contentRange);
        EXPECT_EQ(answer.body, content_.substr(c.first, c.length));
        EXPECT_EQ(answer.header("Content-Length"), std::to_string(c.length));
        // The validators are asked for on each answer, the 416 ones included, so that a client can
        // tell which file it was refused a range of.
        EXPECT_TRUE(answer.has("ETag"));
        EXPECT_TRUE(answer.has("Last-Modified"));
    }

    const std::string empty = fileOf("GB 2");
    EXPECT_EQ(get(empty).status, 200);
    // A file of no bytes has no byte 0, so even an open range from the start cannot be met, while
    // the plain download is a 200.
    const Answer none = get(empty, "Range: bytes=0-\r\n");
    EXPECT_EQ(none.status, 416);
    EXPECT_EQ(none.header("Content-Range"), "bytes */0");
}

TEST_F(SiteServer, HonoursValidatorsSoThatOnlyTheSameFileResumes) {
    const std::string file = fileOf("GB 1");
    // The tag and date come from a real answer, so the cases below hold whatever form the server
    // gives its tags.
    const Answer whole = get(file);
    const std::string tag = whole.header("ETag");
    const std::string modified = whole.header("Last-Modified");
    // A strong tag begins with a quote and a weak one with W/. The rows that put W/ before it
    // depend on this one being strong.
    ASSERT_EQ(tag.front(), '"');
    ASSERT_EQ(parseHttpDate(modified).has_value(), true) << modified;
    // HTTP dates count whole seconds, so a minute either way is clearly earlier or later.
    const std::string before = httpDate(*parseHttpDate(modified) - 60);
    const std::string after = httpDate(*parseHttpDate(modified) + 60);
    struct Case {
        std::string headers;
        int status;
    };
    // An If-Range that does not match drops the range and sends the whole file with 200. A failed
    // If-Match or If-Unmodified-Since ends in 412 even where a range was asked for. A date that
    // cannot be read is treated as if it had not been sent.
    const Case cases[] = {
        {"Range: bytes=0-4\r\nIf-Range: " + tag + "\r\n", 206},
        {"Range: bytes=0-4\r\nIf-Range: \"stale\"\r\n", 200},
        {"Range: bytes=0-4\r\nIf-Range: W/" + tag + "\r\n", 200},  // compared strongly
        {"Range: bytes=0-4\r\nIf-Range: " + modified + "\r\n", 206},
        {"Range: bytes=0-4\r\nIf-Range: " + before + "\r\n", 200},
        {"If-None-Match: " + tag + "\r\n", 304},
        {"If-None-Match: \"other\", W/" + tag + "\r\n", 304},  // compared weakly
        {"If-None-Match: *\r\n", 304},
        {"If-None-Match: \"other\"\r\n", 200},
        {"If-Modified-Since: " + modified + "\r\n", 304},
        {"If-Modified-Since: " + after + "\r\n", 304},
        {"If-Modified-Since: " + before + "\r\n", 200},
        {"If-Modified-Since: yesterday\r\n", 200},
        // If-None-Match decides where both are sent.
        {"If-None-Match: \"other\"\r\nIf-Modified-Since: " + modified + "\r\n", 200},
        // Only the same file is changed or resumed, compared strongly.
        {"If-Match: " + tag + "\r\n", 200},
        {"If-Match: \"other\", " + tag + "\r\n", 200},
        {"If-Match: *\r\n", 200},
        {"If-Match: \"other\"\r\n", 412},
        {"If-Match: W/" + tag + "\r\n", 412},
        {"If-Match: \"other\"\r\nRange: bytes=0-4\r\n", 412},
        {"If-Unmodified-Since: " + modified + "\r\n", 200},
        {"If-Unmodified-Since: " + after + "\r\n", 200},
        {"If-Unmodified-Since: " + before + "\r\n", 412},
        {"If-Unmodified-Since: yesterday\r\n", 200},
        // If-Match decides where both are sent; then If-None-Match.
        {"If-Match: " + tag + "\r\nIf-Unmodified-Since: " + before + "\r\n", 200},
        {"If-Match: " + tag + "\r\nIf-None-Match: " + tag + "\r\n", 304},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        const Answer answer = get(file, c.headers);
        EXPECT_EQ(answer.status, c.status);
        // The tag is the same on each answer, 304 and 412 too, since the file has not changed.
        EXPECT_EQ(answer.header("ETag"), tag);
        // A 304 gives no length, or that of the whole file (RFC 9110, 8.6).
        if (c.status == 304) {
            EXPECT_EQ(answer.header("Content-Length"), "1000");
            EXPECT_EQ(answer.body, "");
        }
    }
    // RFC 850 and asctime dates are read as well.
    const std::time_t time = *parseHttpDate(modified);
    std::tm fields{};
    gmtime_r(&time, &fields);
    // The longest RFC 850 form has a name like Wednesday and takes 33 characters, so 64 leave room
    // to spare.
    char rfc850[64], asctime[64];
    std::strftime(rfc850, sizeof rfc850, "%A, %d-%b-%y %H:%M:%S GMT", &fields);
    // %e pads a day below 10 with a blank, as asctime does; %d would write a zero.
    std::strftime(asctime, sizeof asctime, "%a %b %e %H:%M:%S %Y", &fields);
    EXPECT_EQ(parseHttpDate(rfc850), time) << rfc850;
    EXPECT_EQ(parseHttpDate(asctime), time) << asctime;

    // The same name with other bytes is another file: the old tag no longer
    // resumes it.
    testing::makeFile(folder_ / "GB 1-2000 thousand.pdf", 1000, std::string(1000, 'z'));
    // The new file has the old name and the old length, so the tag has to depend on more than
    // those two.
    const Answer changed = get(file, "Range: bytes=0-4\r\nIf-Range: " + tag + "\r\n");
    EXPECT_EQ(changed.status, 200);
    EXPECT_NE(changed.header("ETag"), tag);
    EXPECT_EQ(changed.body, std::string(1000, 'z'));
}

TEST_F(SiteServer, HeadAnswersAsGetWithoutTheBodyAndPipelinedRequestsStayInStep) {
    const std::string file = fileOf("GB 1");
    const std::string search = "/SearchGB%201Type1Page1.htm";
    // All four requests go out before any answer is read. The last one asks for the connection to
    // be closed, which marks the end of the answers.
    const std::string raw = testing::exchange(
        served_.port(), "HEAD " + file + " HTTP/1.1\r\nHost: x\r\n\r\n" +  //
                            "GET " + file + " HTTP/1.1\r\nHost: x\r\nRange: bytes=-3\r\n\r\n" +
                            "HEAD " + search + " HTTP/1.1\r\nHost: x\r\n\r\n" + "GET " + search +
                            " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // The parser needs the methods, as an answer to HEAD gives the length of a body it does not
    // send. Taken for a GET, the first would swallow 1000 bytes of the answers after it.
    const auto answers = testing::parseAnswers(raw, {"HEAD", "GET", "HEAD", "GET"});
    ASSERT_EQ(answers.size(), 4u) << raw.substr(0, 400);
    EXPECT_EQ(answers[0].status, 200);
    EXPECT_EQ(answers[0].header("Content-Length"), "1000");
    EXPECT_EQ(answers[1].status, 206);
    // The last three bytes, at 997 to 999. They are right only if nothing was sent as a body after
    // the HEAD before them.
    EXPECT_EQ(answers[1].body, content_.substr(997));
    // A page is made for the request, so its length for HEAD has to be that of the same page made
    // for GET.
    EXPECT_EQ(answers[2].header("Content-Length"), answers[3].header("Content-Length"));
    EXPECT_EQ(answers[3].status, 200);
    EXPECT_NE(answers[3].body.find("thousand"), std::string::npos);
    // Pages ignore Range.
    const Answer page = get(search, "Range: bytes=0-4\r\n");
    EXPECT_EQ(page.status, 200);
    EXPECT_FALSE(page.has("Content-Range"));
}

TEST_F(SiteServer, BoundsTheRequestHead) {
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    std::string manyHeaders;
    // Each field is short, about ten bytes, but together they come to some 54,000. The limit met
    // here is on the fields as a whole, not on one of them.
    for (int i = 0; i < 5000; ++i) manyHeaders += "X-" + std::to_string(i) + ": y\r\n";
    // A request line that is too long gets 414, and header fields that are too large 431, so a
    // client can tell which part to shorten.
    const Case cases[] = {
        {"request line",
         "GET /Search" + std::string(100'000, 'A') + "Type1Page1.htm HTTP/1.1\r\n\r\n", 414},
        {"one header",
         "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(100'000, 'A') + "\r\n\r\n", 431},
        {"many headers", "GET / HTTP/1.1\r\nHost: x\r\n" + manyHeaders + "\r\n", 431},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answers = testing::parseAnswers(testing::exchange(served_.port(), c.request));
        // The server has to answer before it closes; a connection merely cut would leave no
        // answers here.
        ASSERT_FALSE(answers.empty());
        EXPECT_EQ(answers[0].status, c.status);
    }
    EXPECT_EQ(search("GB 1").size(), 1u);  // and it still serves
}

TEST_F(SiteServer, RefusesRequestsThatCouldBeFramedTwoWaysAndRunsNothingBehindThem) {
    // Each would carry this request past a proxy that frames it otherwise.
    const std::string hidden = "GET /SearchGB%201Type1Page1.htm HTTP/1.1\r\nHost: x\r\n\r\n";
    // The request sent is `head`, the blank line, then `after`. The hidden request at the end of
    // `after` would bring a second answer if it were run.
    struct Case {
        const char* what;
        std::string head;  // up to the blank line
        std::string after;
        int status;
    };
    // Hides the fixture's get() in this test. It is a complete head but for the blank line, to
    // which the rows add their fields.
    const std::string get = "GET / HTTP/1.1\r\nHost: x\r\n";
    const std::string length = std::to_string(hidden.size());
    // Where chunks are named, "0\r\n\r\n" is a whole empty body, so for a reader of chunks the
    // hidden request starts right after it. The two strings with a NUL give their lengths, 38 and
    // 41, because a string made from the literal alone would end at the NUL. Two equal lengths of
    // 0 are refused as well, although they agree.
    const Case cases[] = {
        {"a body", get + "Content-Length: " + std::to_string(hidden.size()) + "\r\n", hidden, 400},
        {"two lengths", get + "Content-Length: 0\r\nContent-Length: 0\r\n", hidden, 400},
        {"a length that is no number", get + "Content-Length: 1x\r\n", hidden, 400},
        {"a negative length", get + "Content-Length: -1\r\n", hidden, 400},
        {"length and chunks", get + "Content-Length: 0\r\nTransfer-Encoding: chunked\r\n",
         "0\r\n\r\n" + hidden, 400},
        {"chunks", get + "Transfer-Encoding: chunked\r\n", "0\r\n\r\n" + hidden, 400},
        {"no host", "GET / HTTP/1.1\r\n", hidden, 400},
        {"two hosts", get + "Host: y\r\n", hidden, 400},
        {"a method without a body", "DELETE / HTTP/1.1\r\nHost: x\r\n", hidden, 405},
        {"a method with a body where it takes none",
         "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n", "hello" + hidden, 405},
        {"a form in chunks",
         "POST /check.htm HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n",
         "0\r\n\r\n" + hidden, 400},
        {"a blank before a length's colon", get + "Content-Length : " + length + "\r\n", hidden,
         400},
        {"a length folded onto the next line", get + "Content-Length:\r\n " + length + "\r\n",
         hidden, 400},
        {"a length folded into another field", get + "X: a\r\n Content-Length: " + length + "\r\n",
         hidden, 400},
        {"a bare CR before a field", get + "\rContent-Length: " + length + "\r\n", hidden, 400},
        {"a blank before chunks' colon", get + "Transfer-Encoding : chunked\r\n",
         "0\r\n\r\n" + hidden, 400},
        {"a NUL in the target", std::string("GET /help.htm\0.pdf HTTP/1.1\r\nHost: x\r\n", 38),
         hidden, 400},
        {"a NUL in a field", std::string("GET /help.htm HTTP/1.1\r\nHost: x\r\nX: a\0b\r\n", 41),
         hidden, 400},
        {"a NUL percent-encoded in the target", "GET /help.htm%00.pdf HTTP/1.1\r\nHost: x\r\n",
         hidden, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answers =
            testing::parseAnswers(testing::exchange(served_.port(), c.head + "\r\n" + c.after));
        ASSERT_EQ(answers.size(), 1u);  // closed after it: the hidden request never ran
        EXPECT_EQ(answers[0].status, c.status);
        // The client is told of the closing, so it does not send more on this connection.
        EXPECT_EQ(answers[0].header("Connection"), "close");
    }
    // What is well framed still goes on one connection: HTTP/1.0 needs no
    // host, an empty length is no body, a field may have no blank before
    // its value, or a tab, or blanks after it.
    const auto answers = testing::parseAnswers(testing::exchange(
        served_.port(), "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n" + get +
                            "Content-Length: 0\r\n\r\nGET /help.htm HTTP/1.1\r\nHost:x\r\n"
                            "Accept:\t*/*  \r\nConnection: close\r\n\r\n"));
    // One answer for each: the HTTP/1.0 request that asks to keep the connection, the one with a
    // length of 0, and the one for the help page that closes it.
    ASSERT_EQ(answers.size(), 3u);
    for (const auto& answer : answers) EXPECT_EQ(answer.status, 200);
}

TEST(SiteServerStop, StopsWhileClientsSearchAndAnswersEveryRequestOrClosesIt) {
    const testing::TempFolder scratch("osmerin-stop");
    testing::makeFile(scratch.path() / "GB 1-2000 one.pdf");
    // Declared before the rounds and shared by them, so it outlives each server that searches it.
    Library library(scratch.path(), testing::lookedAtEvery(std::chrono::milliseconds(50)));
    std::string pipelined;
    // Twenty requests and a closing one, 21 in a single send, so that many are still unanswered
    // when the server stops.
    for (int i = 0; i < 20; ++i)
        pipelined += "GET /SearchGB%201Type1Page1.htm HTTP/1.1\r\nHost: x\r\n\r\n";
    pipelined += "GET /SearchGB%201Type1Page1.htm HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    // Each round stops a server while every client has requests on the way.
    for (int round = 0; round < 10; ++round) {
        auto server = std::make_unique<testing::RunningSite>(library);
        const int port = server->port();
        std::atomic<bool> stopped = false;
        // Counts the clients that have sent their requests at least once. `counted` keeps a client
        // that comes round again from being counted twice, which would end the wait below too
        // soon.
        std::atomic<int> answering = 0;
        std::vector<std::thread> clients;
        for (int c = 0; c < 8; ++c)
            clients.emplace_back([&] {
                bool counted = false;
                while (!stopped) {
                    const int fd = testing::connectTo(port);
                    // Once the server is gone and before `stopped` is set, connecting fails. The
                    // client tries again until told to end.
                    if (fd < 0) continue;
                    // Without MSG_NOSIGNAL, sending to a connection the server has closed would
                    // raise SIGPIPE and end the test program.
                    if (send(fd, pipelined.data(), pipelined.size(), MSG_NOSIGNAL) > 0 &&
                        !counted) {
                        counted = true;
                        answering.fetch_add(1);
                        answering.notify_one();
                    }
                    const auto answers =
                        testing::parseAnswers(testing::readUntilClosed(fd, 10).bytes);
                    close(fd);
                    // Fewer than 21 answers are allowed, as the server may close first. Those that
                    // came must be a result or a 503, never another error.
                    for (const auto& answer : answers)
                        EXPECT_TRUE(answer.status == 200 || answer.status == 503) << answer.status;
                }
            });
        // wait() returns when the value is no longer `seen`, so the count is loaded again each
        // time until all eight clients have sent.
        for (int seen = answering.load(); seen < 8; seen = answering.load()) answering.wait(seen);
        // The server is stopped before the clients are told to end. In the other order they might
        // be finished already, and nothing would be on the way during the stop.
        server.reset();
        stopped = true;
        for (auto& client : clients) client.join();
    }
}

TEST_F(SiteServer, AFifoSwappedInUnderANameHoldsNothingUp) {
    // The address is taken while the file is still a plain one, and goes on naming the same path.
    const std::string file = fileOf("GB 1");
    fs::remove(folder_ / "GB 1-2000 thousand.pdf");
    // Opening a FIFO to read normally waits until somebody opens it to write, and nobody does so
    // here. A server that opened it like a file would lose a thread to each download.
    ASSERT_EQ(mkfifo((folder_ / "GB 1-2000 thousand.pdf").c_str(), 0600), 0);
    // More downloads of it at once than the server has threads.
    std::vector<std::future<int>> downloads;
    // Each download runs on a thread of its own. `file` is taken by reference, which holds because
    // all of them are waited for below.
    for (int i = 0; i < 12; ++i)
        downloads.push_back(std::async(std::launch::async, [&] { return get(file).status; }));
    for (auto& download : downloads) EXPECT_EQ(download.get(), 404);
    // A search after the downloads shows that the server still has threads to answer with.
    EXPECT_EQ(search("GB 2").size(), 1u);
}

TEST_F(SiteServer, NothingHiddenIsServedThroughALink) {
    testing::makeFile(folder_ / ".hidden" / "secret.txt", 6, "secret");
    // A link's target is read from the folder the link lies in, so this leads into the library's
    // own hidden folder.
    fs::create_symlink(".hidden/secret.txt", folder_ / "GB 9-2000 x.pdf");
    testing::makeFile(folder_ / "GB 10-2000 shown.pdf", 5, "shown");
    fs::create_symlink("GB 10-2000 shown.pdf", folder_ / "GB 11-2000 link.pdf");
    // GB 11 was made after GB 9, so once it is found, GB 9 missing means that it was left out and
    // not that it is still to come.
    ASSERT_TRUE(served_.eventuallyFound("GB 11", 1));
    EXPECT_EQ(search("GB 9").size(), 0u);

    // A link that led to a plain file, turned to the hidden one after indexing.
    const std::string file = fileOf("GB 11");
    // The link is good at first, so the 404 below comes from the swap and not from links in
    // general.
    EXPECT_EQ(get(file).body, "shown");
    fs::remove(folder_ / "GB 11-2000 link.pdf");
    fs::create_symlink(".hidden/secret.txt", folder_ / "GB 11-2000 link.pdf");
    // The address is the one found before the swap, so the file behind it has to be checked again
    // when it is sent.
    const Answer answer = get(file);
    EXPECT_EQ(answer.status, 404);
    // The page sent with the 404 must not carry the file's content either.
    EXPECT_EQ(answer.body.find("secret"), std::string::npos);
}

TEST_F(SiteServer, AFolderSwappedForALinkAfterReadingLeadsNowhereOutside) {
    testing::makeFile(folder_ / "sub" / "GB 12-2000 inside.pdf", 6, "inside");
    // The same name and the same length as the file inside, so that neither of them can tell the
    // two apart.
    testing::makeFile(served_.top() / "elsewhere" / "GB 12-2000 inside.pdf", 6, "secret");
    // An index of its own, read once: nothing reads the folder again.
    const LibraryIndex index = indexFolder(folder_);
    const auto found = index.search(readQuery("GB 12"), 0, 1).shown;
    ASSERT_EQ(found.size(), 1u);
    // Opened once before the swap, to show that the refusal after it is due to the swap.
    EXPECT_TRUE(index.open(found[0].docID).has_value());
    // The folder is moved away whole and a link takes its name. The path in the index is unchanged
    // but now leads outside the library.
    fs::rename(folder_ / "sub", served_.top() / "moved");
    fs::create_symlink(served_.top() / "elsewhere", folder_ / "sub");
    EXPECT_FALSE(index.open(found[0].docID).has_value());
    // A link the walk allows, swapped to a hidden file, is refused as well.
    testing::makeFile(folder_ / ".hidden" / "secret.txt", 6, "secret");
    testing::makeFile(folder_ / "GB 13-2000 shown.pdf", 5, "shown");
    fs::create_symlink("GB 13-2000 shown.pdf", folder_ / "GB 14-2000 link.pdf");
    // The first index does not see the files just added, so the folder is read once more.
    const LibraryIndex again = indexFolder(folder_);
    const auto link = again.search(readQuery("GB 14"), 0, 1).shown;
    ASSERT_EQ(link.size(), 1u);
    EXPECT_TRUE(again.open(link[0].docID).has_value());
    fs::remove(folder_ / "GB 14-2000 link.pdf");
    // Taken as text, the target shortens to the hidden file. Followed on disk, it passes through
    // `sub`, which is now a link out of the folder. It must be refused whichever way it is read.
    fs::create_symlink("sub/../.hidden/secret.txt", folder_ / "GB 14-2000 link.pdf");
    EXPECT_FALSE(again.open(link[0].docID).has_value());
}

TEST_F(SiteServer, ControlCharactersInANameShowAsBlanks) {
    // Linux allows a line end or a tab in a file name, so such names can reach a page.
    testing::makeFile(folder_ / "GB 8-2000 a\r\nb\tc.pdf", 1, "x");
    ASSERT_TRUE(served_.eventuallyFound("GB 8", 1));
    const auto entries = search("GB 8");
    // One blank for each character: CR and LF give two between a and b, the tab one between b and
    // c.
    EXPECT_EQ(entries[0].title, "['GB 8-2000 a  b c']");
    const std::string page =
        fetchResultPage("http://" + served_.host() + "/goDownFiles.aspx?key=" + entries[0].docID);
    EXPECT_NE(page.find("GB 8-2000 a  b c"), std::string::npos);
    // The CR must be gone from the page as well, not only from the title in the list of results.
    EXPECT_EQ(page.find("a\r"), std::string::npos);
}

TEST_F(SiteServer, SlowClientsDoNotStarveSearches) {
    // Each sends part of a request head and then nothing.
    std::vector<int> slow;
    for (int i = 0; i < 300; ++i) {
        // From another loopback address, so these connections are not counted with those of the
        // searches below.
        const int fd = testing::connectTo(served_.port(), "127.0.0.2");
        ASSERT_GE(fd, 0);
        // Without a line end the head is never complete, and the server has to keep the connection
        // while it waits.
        testing::sendAll(fd, "GET /SearchGB");
        slow.push_back(fd);
    }
    // And some idle keep-alive connections after a first answer.
    for (int i = 0; i < 20; ++i) {
        const int fd = testing::connectTo(served_.port());
        // A whole request whose answer is not read and whose connection is left open, so the
        // server goes on waiting for the next one.
        testing::sendAll(fd, "GET /SearchGBType1Page1.htm HTTP/1.1\r\nHost: x\r\n\r\n");
        slow.push_back(fd);
    }
    // Asked while the connections above are open: both a search and a whole download have to get
    // through.
    EXPECT_EQ(search("GB 1").size(), 1u);
    EXPECT_EQ(get(fileOf("GB 1")).body, content_);
    for (const int fd : slow) close(fd);
}

TEST_F(SiteServer, OneAddressCannotTakeEveryConnection) {
    // Small limits, so that a few hundred connections go far beyond both the 64 in all and the 16
    // for one address.
    served_.serveAgain({.connections = 64, .perClient = 16});
    // Far more slow connections from one address than the server takes in all.
    std::vector<int> slow;
    for (int i = 0; i < 400; ++i) {
        const int fd = testing::connectTo(served_.port(), "127.0.0.2");
        // Connections that fail are left out; enough of them are checked for below.
        if (fd < 0) continue;
        testing::sendAll(fd, "GET /Se");
        slow.push_back(fd);
    }
    // Connecting succeeds when the kernel has finished the handshake, before the server takes the
    // connection. More than 64 can therefore be open on this side, and without them the limit
    // would not be put to the test.
    ASSERT_GT(slow.size(), 64u);
    // Another address searches, each time at once, not after a wait.
    for (int i = 0; i < 5; ++i) {
        const int fd = testing::connectTo(served_.port());
        ASSERT_GE(fd, 0);
        testing::sendAll(fd,
                         "GET /SearchGB%201Type1Page1.htm HTTP/1.1\r\nHost: x\r\n"
                         "Connection: close\r\n\r\n");
        // One second is the most each search may take. `closed` tells an answer that was finished
        // from one cut off by this limit.
        const auto received = testing::readUntilClosed(fd, 1);
        close(fd);
        EXPECT_TRUE(received.closed);
        const auto answers = testing::parseAnswers(received.bytes);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].status, 200);
    }
    for (const int fd : slow) close(fd);
}

TEST_F(SiteServer, ARequestHeadHasAWholeDeadlineHoweverSlowlyItComes) {
    // Short enough for a test to wait out, and much longer than the 200 ms between the bytes sent
    // below.
    served_.serveAgain({.headDeadline = std::chrono::milliseconds(1500)});
    const int trickling = testing::connectTo(served_.port());
    // Sends nothing at all, so the deadline has to count from the connection and not from a first
    // byte.
    const int idle = testing::connectTo(served_.port());
    ASSERT_GE(trickling, 0);
    ASSERT_GE(idle, 0);
    // A byte every 200 ms: an idle timeout never fires, the deadline does.
    const std::string head = "GET /SearchGBType1Page1.htm HTTP/1.1\r\nHost: x\r\n";
    bool cut = false;
    // The head has 47 bytes and no blank line after it, so it never ends. At 200 ms each it would
    // take over 9 seconds, while the deadline falls after about eight bytes.
    for (std::size_t i = 0; i < head.size() && !cut; ++i) {
        cut = send(trickling, &head[i], 1, MSG_NOSIGNAL) != 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // The first send after the server closed may still succeed, so either sign counts: a send that
    // failed, or the end of the connection when read.
    EXPECT_TRUE(cut || testing::readUntilClosed(trickling, 5).closed);
    EXPECT_TRUE(testing::readUntilClosed(idle, 5).closed);
    close(trickling);
    close(idle);
    // A keep-alive connection gets the same deadline for its next request,
    // after answering the one it sent.
    const int kept = testing::connectTo(served_.port());
    testing::sendAll(kept, "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    // Waits 5 seconds, well beyond the deadline of 1.5, so a connection left open would be
    // noticed.
    const auto received = testing::readUntilClosed(kept, 5);
    close(kept);
    EXPECT_TRUE(received.closed);
    // Exactly one answer: when the wait for a next request runs out, the connection closes without
    // an answer nobody asked for.
    ASSERT_EQ(testing::parseAnswers(received.bytes).size(), 1u);
    EXPECT_EQ(testing::parseAnswers(received.bytes)[0].status, 200);
}

TEST_F(SiteServer, AFileThatShrinksDuringItsDownloadEndsItAtOnce) {
    // 64 MiB, far more than sockets usually buffer, so most of it is still to be sent when the
    // file is cut.
    constexpr std::uintmax_t size = 64 << 20;
    testing::makeFile(folder_ / "GB 3-2000 shrinking.pdf", size, "x");
    ASSERT_TRUE(served_.eventuallyFound("GB 3", 1));
    const int fd = testing::connectTo(served_.port());
    ASSERT_GE(fd, 0);
    testing::sendAll(fd, "GET " + fileOf("GB 3") + " HTTP/1.1\r\nHost: x\r\n\r\n");
    char some[4096];
    // A first piece has arrived, so the head with the full length is already sent and the file is
    // in use when it shrinks.
    ASSERT_GT(read(fd, some, sizeof some), 0);
    // Cut to 1 MiB, which leaves less than the answer has promised. The server can only end the
    // connection to show that the rest will not come.
    fs::resize_file(folder_ / "GB 3-2000 shrinking.pdf", 1 << 20);
    // Closed by the server with what it could send, rather than stalled
    // until the idle timeout (60 s), so that the client resumes with a range.
    const auto rest = testing::readUntilClosed(fd, 20);
    close(fd);
    EXPECT_TRUE(rest.closed);
    // The piece read above is not counted in `rest`, but at 4096 bytes at most it makes no
    // difference beside the 63 MiB cut off.
    EXPECT_LT(rest.bytes.size(), size);
}

TEST(FormFields, AreReadAsBrowsersPostThem) {
    // A null value means that there is no such field, while "" means that it is there and empty.
    // In the first row + becomes a blank, %0A a line end and %2F a slash. In the last, %62 is b,
    // so the first field is named numbers too and comes before the second.
    const struct {
        const char* body;
        const char* name;
        std::optional<std::string> value;
    } cases[] = {
        {"numbers=GB+50016%0AGB%2FT+1", "numbers", "GB 50016\nGB/T 1"},
        {"a=1&numbers=%E6%A0%87", "numbers", "\xE6\xA0\x87"},
        {"numbers=", "numbers", ""},
        {"numbers", "numbers", ""},
        {"numbers=100%&b=2", "numbers", "100%"},  // not an escape: kept
        {"numbers=%zz", "numbers", "%zz"},
        {"other=1", "numbers", std::nullopt},
        {"", "numbers", std::nullopt},
        {"num%62ers=1&numbers=2", "numbers", "1"},  // the first, its name decoded too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(formField(c.body, c.name), c.value);
    }
    // What follows the semicolon is ignored and capitals make no difference, as media types are
    // compared without regard to case.
    EXPECT_TRUE(isUrlEncodedForm("application/x-www-form-urlencoded; charset=UTF-8"));
    EXPECT_TRUE(isUrlEncodedForm("Application/X-WWW-Form-Urlencoded"));
    EXPECT_FALSE(isUrlEncodedForm("multipart/form-data; boundary=x"));
}

}  // namespace
}  // namespace osmerin::docsite
