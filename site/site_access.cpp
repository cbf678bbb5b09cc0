/*
 * Builds the site's search and download addresses and fetches pages over libcurl. Typed text goes
 * into an address unencoded; fetchPage passes the whole address through wireAddress just before
 * the request. appendBody gathers the body as libcurl delivers it and flags one that grows too
 * large; at the end the bytes are decoded from GB2312. Failures leave as FetchError, whose cause()
 * sorts libcurl's codes into the few kinds a person is told. The address constants are built from
 * one another, so their order of definition matters.
 */
#include "site/site_access.h"

#include <curl/curl.h>

#include <mutex>

#include "docsite/text/encodings.h"
#include "site/addresses.h"
#include "site/wire_address.h"

#ifndef OSMERIN_SITE_HOST
#error "OSMERIN_SITE_HOST must be set by the build"
#endif

namespace osmerin {

namespace {

std::string searchPrefix(std::string_view host) {
    std::string prefix = "http://";
    prefix += host;
    prefix += addresses::searchStart;
    return prefix;
}

}  // namespace

// Must stay above url1 and sqrdownurl: constants of one source file are initialised from top to
// bottom, and both read this one at startup.
const std::string siteHost = OSMERIN_SITE_HOST;
const std::string url1 = searchPrefix(siteHost);
const std::string url3 =
    std::string(addresses::searchPageWord) + "1" + std::string(addresses::pageEnd);
const std::string headers =
    "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/80.0.3987.163 Safari/537.36";
const std::string sqrdownurl = "http://" + siteHost + addresses::downloadPath("");

std::string searchAddress(std::string_view name, std::string_view host) {
    std::string address = host == siteHost ? url1 : searchPrefix(host);
    address += name;
    address += url3;
    return address;
}

std::string downloadAddress(std::string_view docID) {
    std::string address = sqrdownurl;
    address += docID;
    return address;
}

namespace {

struct Body {
    std::string bytes;
    std::size_t limit;
    bool overLimit = false;
};

// libcurl hands over unpacked bytes piece by piece, so the limit is tested before each append.
// With a limit of 10 and 8 bytes held, a piece of 2 is kept and a piece of 3 is refused.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* userdata) {
    auto* body = static_cast<Body*>(userdata);
    const std::size_t n = size * count;
    if (body->bytes.size() + n > body->limit) {
        body->overLimit = true;
        return 0;  // makes libcurl abort the transfer
    }
    body->bytes.append(data, n);
    return n;
}

struct EasyHandle {
    CURL* handle;
    curl_slist* headerList = nullptr;
    EasyHandle() : handle(curl_easy_init()) {}
    ~EasyHandle() {
        curl_slist_free_all(headerList);
        curl_easy_cleanup(handle);
    }
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;
};

void check(CURLcode code) {
    if (code != CURLE_OK) throw FetchError(code, curl_easy_strerror(code));
}

}  // namespace

FetchCause FetchError::cause() const {
    switch (curlCode_) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return FetchCause::hostNotFound;
        case CURLE_COULDNT_CONNECT:
            return FetchCause::refused;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
            return FetchCause::broken;
        case CURLE_OPERATION_TIMEDOUT:
            return FetchCause::timedOut;
        // Reached both through libcurl's own size check and through fetchPage's throw for
        // overLimit.
        case CURLE_FILESIZE_EXCEEDED:
            return FetchCause::tooLarge;
        default:
            return FetchCause::other;
    }
}

std::string fetchResultPage(const std::string& address, const FetchLimits& limits) {
    return fetchPage(address, limits).text;
}

FetchedPage fetchPage(const std::string& address, const FetchLimits& limits) {
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    // What the handle points at is declared before it, so it outlives
    // curl_easy_cleanup, which libcurl requires of the error buffer.
    char errorText[CURL_ERROR_SIZE] = "";
    Body body{.bytes = {}, .limit = limits.maxBodyBytes};
    EasyHandle easy;
    if (easy.handle == nullptr) throw FetchError(CURLE_FAILED_INIT, "cannot start libcurl");
    CURL* h = easy.handle;
    const std::string url = wireAddress(address);
    const std::string agent = "User-Agent: " + headers;
    easy.headerList = curl_slist_append(nullptr, agent.c_str());

    check(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText));
    check(curl_easy_setopt(h, CURLOPT_URL, url.c_str()));
    check(curl_easy_setopt(h, CURLOPT_HTTPGET, 1L));
    // libcurl keeps only the pointer to this list, so easy holds it until after the transfer.
    check(curl_easy_setopt(h, CURLOPT_HTTPHEADER, easy.headerList));
    check(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"));
    check(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    check(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L));
    check(curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L));
    check(curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip, deflate"));
    check(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs));
    check(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs));
    // Stops on the length the server announces; for a compressed answer that is the packed size,
    // so appendBody counts as well.
    check(curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                           static_cast<curl_off_t>(limits.maxBodyBytes)));
    // Keeps libcurl from using signals for timeouts, which would disturb a program with several
    // threads.
    check(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
    check(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendBody));
    check(curl_easy_setopt(h, CURLOPT_WRITEDATA, &body));

    const CURLcode code = curl_easy_perform(h);
    // Tested before code, because the abort in appendBody comes back as CURLE_WRITE_ERROR, which
    // cause() would report as other.
    if (body.overLimit) {
        throw FetchError(
            CURLE_FILESIZE_EXCEEDED,
            "response body larger than " + std::to_string(limits.maxBodyBytes) + " bytes");
    }
    if (code != CURLE_OK) {
        throw FetchError(code, errorText[0] != '\0' ? errorText : curl_easy_strerror(code));
    }
    FetchedPage page;
    // An HTTP error such as 404 is no libcurl failure here, so it arrives as a page with its
    // status.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &page.status);
    page.text = decodeGB2312(body.bytes);
    return page;
}

}  // namespace osmerin
