/*
 * Builds an HTML page with a count and a link for each result, and wraps it, encoded as GB2312, in
 * an HTTP response.
 */
#include "tests/support/result_pages.h"

#include "docsite/text/encodings.h"
#include "tests/support/loopback_server.h"

namespace osmerin::testing {

std::string resultResponse(const std::vector<std::pair<std::string, std::string>>& results,
                           int status) {
    std::string page = "<html><body><div>共 " + std::to_string(results.size()) + " 条</div>\n";
    // Ids and texts go in unescaped, so a test can put markup into a link.
    for (const auto& [id, text] : results) {
        page += "<span class=\"g2\"><a href=\"/doc" + id + ".htm\" target=\"_blank\">" + text +
                "</a></span><br>\n<span class=\"g3\">2020-01-01</span>\n";
    }
    page += "</body></html>";
    return LoopbackServer::response(status, encodeGB2312(page),
                                    "Content-Type: text/html; charset=gb2312\r\n");
}

}  // namespace osmerin::testing
