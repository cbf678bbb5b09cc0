// Servers that misbehave on purpose: each failure must come from the right
// cause, leave only its line in the area and the window open, and the next
// search work.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <atomic>
#include <set>

#include "site/site_access.h"
#include "tests/support/fetch_failure.h"
#include "tests/support/gzip.h"
#include "tests/support/loopback_server.h"
#include "tests/support/result_pages.h"
#include "window/search_window.h"

namespace osmerin {
namespace {

using testing::LoopbackServer;

// Half a second ends the servers that hang or trickle without slowing the run much, but good
// answers have to arrive within it too. The body cap is set just below the size of the oversized
// test body.
const FetchLimits shortLimits{
    .connectTimeoutMs = 500, .totalTimeoutMs = 500, .maxBodyBytes = 100'000};

struct Fault {
    const char* what;
    LoopbackServer::Responder responder;
    std::set<int> codes;  // what libcurl may call it
    const char* line;     // what the area then says; %1 is the site's address
};

std::vector<Fault> faults() {
    // One byte over the cap of 100,000, so a limit that is off by one shows up.
    const std::string big(100'001, 'x');
    const auto redirect = [](const std::string& to) {
        return LoopbackServer::canned(
            LoopbackServer::response(302, "", "Location: " + to + "\r\n"));
    };
    // Several causes share one line in the area, so the libcurl codes tell them apart. Where a
    // fault can surface in two ways, as a reset can, both codes are listed. The gzip body inflates
    // to 1,048,576 bytes but is small on the wire, so it is refused only if the cap counts
    // inflated bytes.
    return {
        {"accepts and never answers",
         testing::holdOpen,
         {CURLE_OPERATION_TIMEDOUT},
         "检索失败：文献站 %1 没有及时回应（超时）"},
        {"one byte a second",
         testing::trickle,
         {CURLE_OPERATION_TIMEDOUT},
         "检索失败：文献站 %1 没有及时回应（超时）"},
        {"reset in the middle of the body",
         testing::resetMidBody,
         {CURLE_RECV_ERROR, CURLE_PARTIAL_FILE},
         "检索失败：与文献站 %1 的连接中断"},
        {"body over the cap, with Content-Length",
         LoopbackServer::canned(LoopbackServer::response(200, big)),
         {CURLE_FILESIZE_EXCEEDED},
         "检索失败：文献站 %1 返回的页面过大"},
        {"body over the cap, without Content-Length",
         LoopbackServer::canned("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big),
         {CURLE_FILESIZE_EXCEEDED},
         "检索失败：文献站 %1 返回的页面过大"},
        {"small gzip body inflating past the cap",
         LoopbackServer::canned(LoopbackServer::response(
             200, testing::gzipped(std::string(1 << 20, 'x')), "Content-Encoding: gzip\r\n")),
         {CURLE_FILESIZE_EXCEEDED},
         "检索失败：文献站 %1 返回的页面过大"},
        {"redirects in a loop",
         redirect("/again"),
         {CURLE_TOO_MANY_REDIRECTS},
         "检索失败：文献站 %1 的回应无法读取"},
        {"redirects to a local file",
         redirect("file:///etc/passwd"),
         {CURLE_UNSUPPORTED_PROTOCOL},
         "检索失败：文献站 %1 的回应无法读取"},
        {"redirects to another scheme",
         redirect("ftp://127.0.0.1/x"),
         {CURLE_UNSUPPORTED_PROTOCOL},
         "检索失败：文献站 %1 的回应无法读取"},
        {"garbage that is not HTTP",
         LoopbackServer::canned("\x16\x03\x01 garbage\r\n\r\n\xff"),
         {CURLE_UNSUPPORTED_PROTOCOL, CURLE_WEIRD_SERVER_REPLY},
         "检索失败：文献站 %1 的回应无法读取"},
        {"headers, then close",
         LoopbackServer::canned("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n"),
         {CURLE_PARTIAL_FILE},
         "检索失败：与文献站 %1 的连接中断"},
    };
}

TEST(Faults, FailForTheirOwnCauseAndLeaveTheWindowUsable) {
    const auto table = faults();
    const std::string good = testing::resultResponse({{"1", "A"}});
    // One server whose behaviour the test switches between searches.
    std::atomic<std::size_t> current{0};
    // The responder reads both switches while the test sets them, hence the atomics. The index is
    // set before a fault is asked for.
    std::atomic<bool> behave{false};
    // The responder uses the table and the good response by reference; they are declared before
    // the server and so outlive it.
    LoopbackServer server([&](int fd, const std::string& request) {
        if (behave)
            testing::sendAll(fd, good);
        else
            table[current].responder(fd, request);
    });
    SearchWindow window(server.host(), shortLimits);
    window.root->show();
    const std::string address = searchAddress("GB", server.host());

    for (std::size_t i = 0; i < table.size(); ++i) {
        const Fault& fault = table[i];
        current = i;
        behave = false;
        // Each fault is met twice, first by a direct fetch that shows the libcurl code and then
        // through the window, which shows just the text. A responder therefore has to work for
        // more than one connection.
        EXPECT_TRUE(fault.codes.contains(testing::failureCode(address, shortLimits))) << fault.what;

        // Old text is put in so that the comparison with the whole area also proves that it was
        // cleared.
        window.entryOUT->setPlainText(QStringLiteral("left from before"));
        window.entry->setText(QStringLiteral("GB"));
        QTest::mouseClick(window.button, Qt::LeftButton);
        // The area is read straight after the click with no waiting, so the search has to be
        // finished when the click returns.
        EXPECT_EQ(window.entryOUT->toPlainText(),
                  QString::fromUtf8(fault.line).arg(server.host().c_str()))
            << fault.what;
        EXPECT_TRUE(window.root->isVisible()) << fault.what;

        // Same window and same server, now answering properly: a failed search must not spoil the
        // next one, and its line must be gone from the area.
        behave = true;
        QTest::mouseClick(window.button, Qt::LeftButton);
        EXPECT_EQ(window.entryOUT->toPlainText(), QStringLiteral("**1**  :['A']   立即下载\n\n"))
            << fault.what;
    }
}

// Entries are looked at before the status. A 500 page with an entry is listed, a 404 or 503 page
// without one becomes a failure that names the status, and a 200 page without one leaves the area
// empty.
TEST(Faults, AnErrorPageThatListsNothingIsAFailureAndOneThatListsIsListed) {
    const struct {
        std::string response;
        const char* shown;  // %1 is the site's address
    } cases[] = {
        {LoopbackServer::response(404, "<html>Not Found</html>"), "检索失败：文献站 %1 回答 404"},
        {LoopbackServer::response(503, ""), "检索失败：文献站 %1 回答 503"},
        // Entries are listed whatever the status.
        {testing::resultResponse({{"1", "A"}}, 500), "**1**  :['A']   立即下载\n\n"},
        // A search that found nothing.
        {LoopbackServer::response(200, "<html>nothing</html>"), ""},
    };
    std::atomic<std::size_t> current{0};
    LoopbackServer server(
        [&](int fd, const std::string&) { testing::sendAll(fd, cases[current].response); });
    // One window serves all the cases in turn, so the last one, which expects an empty area, also
    // shows that the entry listed before it was cleared.
    SearchWindow window(server.host(), shortLimits);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].shown);
        current = i;
        window.entry->setText(QStringLiteral("GB"));
        QTest::mouseClick(window.button, Qt::LeftButton);
        // Two of the expected texts have no %1; arg leaves those as they are.
        EXPECT_EQ(window.entryOUT->toPlainText(),
                  QString::fromUtf8(cases[i].shown).arg(server.host().c_str()));
    }
}

}  // namespace
}  // namespace osmerin
