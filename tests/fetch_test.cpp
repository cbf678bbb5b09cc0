/*
 * Checks how a typed number becomes an address, what a fetch then sends, and what text it returns.
 * Fetches that should succeed go to a LoopbackServer, which gives a prepared answer and keeps the
 * requests, so both directions can be compared; failures are checked by their libcurl code. One
 * test runs under a fixture that changes the locale of the whole process and sets it back to C
 * afterwards.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <optional>

#include "site/site_access.h"
#include "tests/support/fetch_failure.h"
#include "tests/support/gzip.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"

namespace osmerin {
namespace {

using testing::LoopbackServer;

const std::string okPage = LoopbackServer::response(200, "\xB1\xEA\xD7\xBC");  // 标准

// Joining neither trims nor escapes: the blanks round GB/T 1 are still in the address. Escaping is
// left to the fetch and shows in the request.
TEST(SearchAddress, JoinsPrefixNameAndSuffixAsTyped) {
    EXPECT_EQ(url1, "http://" + siteHost + "/Search");
    EXPECT_EQ(searchAddress(""), url1 + url3);
    EXPECT_EQ(searchAddress(" GB/T 1 "), url1 + " GB/T 1 " + url3);
    EXPECT_EQ(searchAddress("x", "127.0.0.1:9"), "http://127.0.0.1:9/SearchxType1Page1.htm");
    EXPECT_EQ(downloadAddress("123"), "http://" + siteHost + "/goDownFiles.aspx?key=123");
    EXPECT_EQ(downloadAddress(""), sqrdownurl);
}

TEST(FetchResultPage, SendsTheTypedNumberAsTheWireRuleSays) {
    LoopbackServer server(LoopbackServer::canned(okPage));
    // A valid escape such as %41 is kept, while a percent sign without two hex digits becomes %25.
    // The first question mark starts the query and stays, and whatever follows a # is not sent. In
    // /Search../../x the second segment removes the first, Search.., which leaves /x. Line breaks
    // are escaped, so typed text cannot start a header of its own.
    const std::pair<std::string, std::string> cases[] = {
        {"GB/T 123", "/SearchGB/T%20123Type1Page1.htm"},
        {"国标", "/Search%E5%9B%BD%E6%A0%87Type1Page1.htm"},
        {"", "/SearchType1Page1.htm"},
        {"a?b", "/Searcha?bType1Page1.htm"},
        {"a#b", "/Searcha"},
        {"x?y/z?", "/Searchx?y/z?Type1Page1.htm"},
        {"!$&'()*+,;=:@-._~", "/Search!$&'()*+,;=:@-._~Type1Page1.htm"},
        {"%41%zz%", "/Search%41%25zz%25Type1Page1.htm"},
        {"\"<>\\^`{|}", "/Search%22%3C%3E%5C%5E%60%7B%7C%7DType1Page1.htm"},
        {"a\r\nHost: evil\tb", "/Searcha%0D%0AHost:%20evil%09bType1Page1.htm"},
        {"../../x", "/xType1Page1.htm"},
        // Typed text stays in the path: it never names another host.
        {"@127.0.0.2:1/x", "/Search@127.0.0.2:1/xType1Page1.htm"},
        {"//127.0.0.2:1/", "/Search//127.0.0.2:1/Type1Page1.htm"},
    };
    for (const auto& [name, target] : cases) {
        EXPECT_EQ(fetchResultPage(searchAddress(name, server.host())), "标准") << name;
        EXPECT_EQ(testing::requestTarget(server.requests().back()), target) << name;
    }
    // The Host header is the server's own in every request, including those whose name holds a
    // Host line or an @.
    for (const auto& request : server.requests()) {
        EXPECT_NE(request.find("\r\nHost: " + server.host() + "\r\n"), std::string::npos);
    }
}

// The process in a Latin-1 locale, as QApplication leaves it on a desktop
// with LANG=de_DE.ISO-8859-1. The locale is made for the test in a folder
// of its own, so the machine needs none installed.
class InLatin1Locale : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string make =
            "localedef -i de_DE -f ISO-8859-1 " + folder_.path().string() + "/de_DE.ISO-8859-1";
        ASSERT_EQ(std::system(make.c_str()), 0) << "localedef needs Debian's locales package";
        // The old value is kept before it is overwritten, so that TearDown can put it back.
        if (const char* was = std::getenv("LC_ALL")) lcAll_ = was;
        // setlocale with an empty name takes the locale from the environment, so both variables
        // must be set before that call; LOCPATH tells the C library where the new locale lies.
        setenv("LOCPATH", folder_.path().c_str(), 1);
        setenv("LC_ALL", "de_DE.ISO-8859-1", 1);
        ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr);
        // E5 is the first byte of 国 in UTF-8. An encoder that asked isalnum would take it for a
        // letter here and send it bare, so without this the test would prove nothing.
        ASSERT_NE(std::isalnum(0xE5), 0) << "the locale must take E5 for a letter";
    }
    void TearDown() override {
        // C is the locale a program starts in.
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
        if (lcAll_)
            setenv("LC_ALL", lcAll_->c_str(), 1);
        else
            unsetenv("LC_ALL");
    }

  private:
    const testing::TempFolder folder_{"osmerin-locale"};
    std::optional<std::string> lcAll_;
};

// The expected target has ä as C3 A4, its two UTF-8 bytes, not as the single byte it has in
// Latin-1.
TEST_F(InLatin1Locale, ChineseStillGoesAsUpperCasePercentBytes) {
    LoopbackServer server(LoopbackServer::canned(okPage));
    fetchResultPage(searchAddress("国标 ä", server.host()));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(testing::requestTarget(server.requests()[0]),
              "/Search%E5%9B%BD%E6%A0%87%20%C3%A4Type1Page1.htm");
}

TEST(FetchResultPage, SendsExactlyOurUserAgentAndKeepsNoCookies) {
    LoopbackServer server(LoopbackServer::canned(
        LoopbackServer::response(200, "x", "Set-Cookie: session=1; Path=/\r\n")));
    const std::string address = searchAddress("GB", server.host());
    fetchResultPage(address);
    // The first answer sets a cookie, so the second request is the one that would carry it.
    fetchResultPage(address);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        // The line breaks on both sides make this a match of the whole header line, with nothing
        // added to the value.
        EXPECT_NE(request.find("\r\nUser-Agent: " + headers + "\r\n"), std::string::npos);
        EXPECT_EQ(request.find("Cookie"), std::string::npos);
        EXPECT_TRUE(request.starts_with("GET ")) << request;
    }
}

// The body is returned whatever the status, so a 404 or 500 does not count as a failed fetch at
// this level. A charset named in the header or in the page changes nothing.
TEST(FetchResultPage, DecodesEveryBodyAsGB2312WhateverItsStatusOrCharset) {
    const std::string gb = "\xB9\xFA\xB1\xEA";  // 国标 in GB2312
    const std::pair<std::string, std::string> cases[] = {
        {LoopbackServer::response(404, gb), "国标"},
        {LoopbackServer::response(500, gb), "国标"},
        {LoopbackServer::response(200, gb, "Content-Type: text/html; charset=utf-8\r\n"), "国标"},
        {LoopbackServer::response(200, "<meta charset=\"utf-8\">" + gb),
         "<meta charset=\"utf-8\">国标"},
        {LoopbackServer::response(200, ""), ""},
        {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + gb, "国标"},  // ends at close
    };
    for (const auto& [response, text] : cases) {
        LoopbackServer server(LoopbackServer::canned(response));
        EXPECT_EQ(fetchResultPage(searchAddress("x", server.host())), text) << response;
    }
}

TEST(FetchResultPage, FailsWhenNothingListens) {
    const auto port = std::to_string(testing::closedPort());
    // A closed port on the loopback address refuses the connection, which gives this code and not
    // a timeout.
    EXPECT_EQ(testing::failureCode(searchAddress("x", "127.0.0.1:" + port)), CURLE_COULDNT_CONNECT);
}

// The bytes under the compression are GB2312, so inflating has to come before decoding.
TEST(FetchResultPage, InflatesGzipBodies) {
    LoopbackServer server(LoopbackServer::canned(LoopbackServer::response(
        200, testing::gzipped("\xB9\xFA\xB1\xEA"), "Content-Encoding: gzip\r\n")));
    EXPECT_EQ(fetchResultPage(searchAddress("x", server.host())), "国标");
    EXPECT_NE(server.requests().at(0).find("Accept-Encoding: gzip, deflate\r\n"),
              std::string::npos);
}

TEST(FetchResultPage, FollowsAFewRedirectsOnly) {
    LoopbackServer target(LoopbackServer::canned(okPage));
    // The two servers differ in their port, so the redirect leads from one host to another, and
    // the returned text can only come from the second.
    LoopbackServer hop(LoopbackServer::canned(
        LoopbackServer::response(302, "", "Location: http://" + target.host() + "/landed\r\n")));
    EXPECT_EQ(fetchResultPage(searchAddress("x", hop.host())), "标准");
    EXPECT_EQ(testing::requestTarget(target.requests().at(0)), "/landed");

    LoopbackServer loop(
        LoopbackServer::canned(LoopbackServer::response(302, "", "Location: /again\r\n")));
    EXPECT_EQ(testing::failureCode(searchAddress("x", loop.host())), CURLE_TOO_MANY_REDIRECTS);
    // The first request and five followed redirects make six; the sixth answer redirects again and
    // ends the fetch.
    EXPECT_EQ(loop.requests().size(), 6u);
}

}  // namespace
}  // namespace osmerin
