// The fields of a form as browsers post it: application/x-www-form-urlencoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace osmerin::docsite {

// Whether a Content-Type names that form, whatever its parameters.
bool isUrlEncodedForm(std::string_view contentType);

// The value of the first field `name` in `body`, its '+' as blanks and its
// %XX as the bytes they stand for; none where the body has no such field.
std::optional<std::string> formField(std::string_view body, std::string_view name);

}  // namespace osmerin::docsite
