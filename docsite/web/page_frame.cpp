/*
 * Builds the HTML that surrounds a page's own content. pageHead writes from the doctype to the
 * opening of the main part, and pageTail closes that part and adds the footer, so a page is put
 * together as head, body, tail, in that order. Text that comes from outside passes through
 * appendEscaped, or through htmlEscaped where a string is needed inside an expression. The head
 * declares gb2312 while the strings built here are UTF-8, so a finished page has to be converted
 * before it goes out for that declaration to hold.
 */
#include "docsite/web/page_frame.h"

#include <algorithm>
#include <ctime>

#include "docsite/web/stylesheet.h"

namespace osmerin::docsite {

// Going byte by byte works on UTF-8, because the five characters replaced are ASCII and no byte of
// a longer sequence can equal one of them.
void appendEscaped(std::string& out, std::string_view text) {
    // Plain stretches in one go: a title holds few of these, if any.
    std::size_t plain = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char* entity = nullptr;
        switch (text[at]) {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            case '"':
                entity = "&quot;";
                break;
            case '\'':
                entity = "&#39;";
                break;
            default:
                // This continues the for loop, not the switch: a plain byte skips the appends
                // below and only lengthens the current stretch.
                continue;
        }
        // For a&b the & is at 1: "a" goes out, then the entity, and plain moves to 2, so the
        // append after the loop writes "b".
        out.append(text.substr(plain, at - plain));
        out += entity;
        plain = at + 1;
    }
    // If the text ends in a replaced character, plain equals its size here, and substr then gives
    // an empty view rather than throwing.
    out.append(text.substr(plain));
}

// Takes title and query as raw text and escapes both; text escaped beforehand would show its
// entities to the reader.
std::string pageHead(std::string_view title, std::string_view query) {
    std::string page =
        "<!DOCTYPE html>\n"
        "<html lang=\"zh-CN\">\n<head>\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>";
    appendEscaped(page, title);
    page += " - 本地标准文献站</title>\n<link rel=\"stylesheet\" href=\"";
    page += stylesheetPath;
    page +=
        "\">\n</head>\n<body>\n<header class=\"top\">\n"
        "<nav aria-label=\"本站\"><span class=\"site\">本地标准文献站</span> "
        "<a href=\"/\">标准检索</a> <a href=\"/check.htm\">标准查新</a> "
        "<a href=\"/help.htm\">帮助</a></nav>\n"
        // The form goes in UTF-8, as the address bar does; the site turns
        // it into the search page's address.
        "<form class=\"search\" role=\"search\" action=\"/search\" method=\"get\" "
        "accept-charset=\"utf-8\"><label for=\"q\">标准号或标题</label> "
        "<input type=\"search\" id=\"q\" name=\"q\" value=\"";
    // This lands inside a double-quoted attribute, so the quotes in a query must be replaced too,
    // or the first one would end the value.
    appendEscaped(page, query);
    page += "\"> <input type=\"submit\" value=\"检索\"></form>\n</header>\n<main>\n";
    return page;
}

namespace {

// How long ago `then` was, roughly, as a person says it.
std::string ago(std::time_t then, std::time_t now) {
    // A time later than now, as when two clocks disagree, counts as 0 seconds ago.
    const std::time_t seconds = std::max<std::time_t>(0, now - then);
    if (seconds < 60) return std::to_string(seconds) + " 秒前";
    if (seconds < 3600) return std::to_string(seconds / 60) + " 分钟前";
    // Hours run on to two days, so the days start at 2. The divisions round down: 90000 seconds
    // gives 25 hours, 172800 gives 2 days.
    if (seconds < 2 * 86400) return std::to_string(seconds / 3600) + " 小时前";
    return std::to_string(seconds / 86400) + " 天前";
}

// Which snapshot a replica serves and how old it is, and a newer one it
// could not serve.
std::string snapshotLine(const ServedSnapshot& snapshot, std::time_t now) {
    std::string line;
    if (!snapshot.name.empty()) {
        std::tm local{};
        localtime_r(&snapshot.made, &local);
        char made[32];
        std::strftime(made, sizeof made, "%Y-%m-%d %H:%M", &local);
        line = "<span class=\"snapshot\">所用索引快照 " + htmlEscaped(snapshot.name) + "，生成于 " +
               made + "（" + ago(snapshot.made, now) + "）。</span>";
    }
    // The ending depends on the name: only when a snapshot is being served can the line say that
    // the earlier one is still in use.
    if (!snapshot.refused.empty())
        line += "<span class=\"problem\">较新的索引快照 " + htmlEscaped(snapshot.refused) +
                " 无法使用（" + htmlEscaped(snapshot.why) + "）" +
                (snapshot.name.empty() ? "。" : "，仍使用上一份。") + "</span>";
    return line;
}

}  // namespace

std::string pageTail(const SiteFacts& site) {
    const std::string folder = "文件夹“" + htmlEscaped(site.folder) + "”";
    std::string what;
    // The first case that fits wins, so the order matters: no folder means the samples are served,
    // and while reading is under way a problem is not named.
    if (site.folder.empty())
        what = "本站提供 " + std::to_string(site.documents) + " 份示例标准，并非真实文献。";
    else if (site.reading && site.snapshot)
        what = "本站正在等待" + folder + "的索引快照。";
    else if (site.reading)
        what = "本站正在读取" + folder + "中的文件。";
    else if (!site.problem.empty())
        what = "本站现在无法读取" + folder + "（" + htmlEscaped(site.problem) + "）。";
    else
        what = "本站提供" + folder + "中的 " + std::to_string(site.documents) + " 份文献。";
    if (site.skipped > 0 && !site.reading && site.problem.empty())
        what += "另有 " + std::to_string(site.skipped) +
                " 个文件未提供，<a href=\"/skipped.htm\">原因见此</a>。";
    // Both branches leave their sentence open. The block after them ends it, with a full stop or
    // with the count of documents that could not be read, so the conditions of the two have to be
    // changed together.
    if (site.pages.read < site.pages.readable && site.problem.empty())
        what += "已读取 " + std::to_string(site.pages.read) + " / " +
                std::to_string(site.pages.readable) + " 份文献";
    else if (site.pages.readable > 0 && site.problem.empty())
        what += "已读取全部 " + std::to_string(site.pages.readable) + " 份文献的内容";
    if (site.pages.readable > 0 && site.problem.empty())
        what += site.unread == 0 ? std::string("。")
                                 : "，其中 " + std::to_string(site.unread) +
                                       " 份无法读取，<a href=\"/unread.htm\">原因见此</a>。";
    if (site.snapshot) what += snapshotLine(*site.snapshot, site.now);
    return "</main>\n<footer class=\"foot\">" + what + "</footer>\n</body>\n</html>\n";
}

std::string htmlEscaped(std::string_view text) {
    std::string out;
    appendEscaped(out, text);
    return out;
}

}  // namespace osmerin::docsite
