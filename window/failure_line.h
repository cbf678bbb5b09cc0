// The one line a failed search leaves in the result area, so that a
// failure never looks like a search that found nothing.
#pragma once

#include <QString>
#include <string>

#include "site/site_access.h"

namespace osmerin {

// "检索失败：" and why, naming the site's address.
QString failureLine(FetchCause cause, const std::string& host);
// For an error page that lists nothing: the status the site answered.
QString failureLine(long status, const std::string& host);

}  // namespace osmerin
