#pragma once

#include <string>

#include "site/site_access.h"

namespace osmerin::testing {

// libcurl's code for the failure of fetching `address`; a fetch that
// succeeds, or fails without a message, fails the test.
int failureCode(const std::string& address, const FetchLimits& limits = {});

}  // namespace osmerin::testing
