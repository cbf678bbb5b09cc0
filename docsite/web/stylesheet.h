// The site's one stylesheet, served as /style.css: small and plain, light
// or dark as the system is, readable from a phone's width up.
#pragma once

#include <string_view>

namespace osmerin::docsite {

constexpr std::string_view stylesheetPath = "/style.css";

std::string_view stylesheet();

}  // namespace osmerin::docsite
