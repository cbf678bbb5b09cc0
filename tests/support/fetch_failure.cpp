/*
 * Expects a fetch to throw and hands back the libcurl code it carried; when nothing is thrown, the
 * test is marked failed and CURLE_OK returned.
 */
#include "tests/support/fetch_failure.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "site/site_access.h"

namespace osmerin::testing {

int failureCode(const std::string& address, const FetchLimits& limits) {
    try {
        fetchResultPage(address, limits);
    } catch (const FetchError& error) {
        EXPECT_STRNE(error.what(), "");
        return error.curlCode();
    }
    ADD_FAILURE() << "no failure for " << address;
    return CURLE_OK;
}

}  // namespace osmerin::testing
