// The document site's addresses and the request for its search result page.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace osmerin {

// Host (and optional port) of the document site, fixed at build time.
extern const std::string siteHost;
// Search address prefix and suffix; the typed number goes between them.
extern const std::string url1;
extern const std::string url3;
// Value of the one request header we send, User-Agent.
extern const std::string headers;
// Download address prefix; the document number follows it.
extern const std::string sqrdownurl;

// Why a request delivered no body, as a person would be told.
enum class FetchCause { hostNotFound, refused, broken, timedOut, tooLarge, other };

// A request that did not deliver a body; what() carries libcurl's message.
class FetchError : public std::runtime_error {
  public:
    FetchError(int curlCode, const std::string& message)
        : std::runtime_error(message), curlCode_(curlCode) {}
    int curlCode() const { return curlCode_; }
    FetchCause cause() const;

  private:
    int curlCode_;
};

// url1 + name + url3; another host only for tests and benchmarks, which
// search a loopback server.
std::string searchAddress(std::string_view name, std::string_view host = siteHost);

std::string downloadAddress(std::string_view docID);

// Limits of one result-page request. Only tests pass other values.
struct FetchLimits {
    long connectTimeoutMs = 10'000;
    long totalTimeoutMs = 20'000;
    std::size_t maxBodyBytes = std::size_t{32} << 20;  // after decompression
};

// One GET of `address`; the body decoded as GB2312 whatever the status.
// Throws FetchError when no complete body arrives.
std::string fetchResultPage(const std::string& address, const FetchLimits& limits = {});

// The same, with the answer's status, for a caller that tells an error
// page from a page that found nothing.
struct FetchedPage {
    long status = 0;
    std::string text;
};
FetchedPage fetchPage(const std::string& address, const FetchLimits& limits = {});

}  // namespace osmerin
