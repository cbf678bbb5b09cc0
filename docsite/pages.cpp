/*
 * Builds the HTML of a small document site as strings: a search result list, a download page and a
 * not-found page, plus the text of a generated file. Each page is put together from head, a body
 * and tail. Text from a standard's number or title and from the query passes through htmlEscaped
 * on its way into HTML. Nothing is kept between calls, so the same input gives the same page.
 */
#include "docsite/pages.h"

#include "docsite/standard_number.h"

namespace osmerin::docsite {
namespace {

// Escapes the title itself, so callers pass raw text; an escaped one would show "&amp;" to the
// reader.
std::string head(std::string_view title) {
    return "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
           "<html>\n<head>\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\n"
           "<title>" +
           htmlEscaped(title) +
           " - 本地标准文献站</title>\n"
           "<style>body{font-size:14px} .g2 a{color:#00c} .g3{color:#666}"
           " .g1{color:#999}</style>\n"
           "</head>\n<body>\n"
           "<div class=\"top\"><span class=\"g1\">本地标准文献站</span> | 标准检索 | 帮助</div>\n";
}

const std::string tail =
    "<div class=\"foot\">本站为本地测试站点，资料仅供测试。</div>\n</body>\n</html>\n";

// A library document's real size; made-up but stable furniture otherwise.
std::string sizeOf(const Standard& s) {
    // Rounds up to whole KB: 1025 bytes give 2 KB.
    if (s.bytes) return std::to_string((*s.bytes + 1023) / 1024) + " KB";
    // Stays within 120 to 999, as % binds before +: id 30 gives 1110 % 880 = 230, so 350 KB.
    // stoull throws if the id does not begin with a number.
    return std::to_string(120 + std::stoull(s.id) * 37 % 880) + " KB";
}

// The year is up to four characters after the last dash, or 2000 without a dash. The month is 1 to
// 9, so the fixed "0" before it holds: GB/T 1.1-2020 with id 12 gives 2020-04-15.
std::string dateOf(const Standard& s) {
    const auto dash = s.number.rfind('-');
    const std::string year = dash == std::string::npos ? "2000" : s.number.substr(dash + 1, 4);
    return year + "-0" + std::to_string(1 + std::stoull(s.id) % 9) + "-15";
}

std::string fileLink(const Standard& s) {
    return s.bytes ? "/library/" + s.id : "/files/" + s.id + ".txt";
}

// The match counts bytes of the raw number, so it is cut first and each piece escaped; escaping
// first would shift the offsets.
std::string highlighted(const Standard& s, const Match& m) {
    if (m.from == m.to) return htmlEscaped(s.number);
    const std::string_view number = s.number;
    return htmlEscaped(number.substr(0, m.from)) + "<font color=\"red\">" +
           htmlEscaped(number.substr(m.from, m.to - m.from)) + "</font>" +
           htmlEscaped(number.substr(m.to));
}

}  // namespace

// Escapes both kinds of quotes too, so the result also fits inside an attribute value, as in the
// search field.
std::string htmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Keeps the order of the input and numbers only the matches. The pointers must not be null. A
// blank query matches nothing and gets the "none" message.
std::string resultPage(const std::vector<const Standard*>& standards, std::string_view query) {
    std::string list;
    int found = 0;
    for (const Standard* standard : standards) {
        const Standard& s = *standard;
        const auto match = findNumber(s.number, query);
        if (!match) continue;
        ++found;
        list += "<p><span class=\"g1\">" + std::to_string(found) + ".</span>";
        list += "<span class=\"g2\"><a href=\"/doc" + s.id + ".htm\" target=\"_blank\">" +
                highlighted(s, *match) + " " + htmlEscaped(s.title) + "</a></span><br>\n";
        list += "<span class=\"g3\">大小：" + sizeOf(s) + "</span> <span class=\"g3\">日期：" +
                dateOf(s) + "</span></p>\n";
    }
    const std::string shownQuery = htmlEscaped(query);
    // Takes the raw query, not shownQuery, because head escapes it.
    std::string page = head("检索 " + std::string(query));
    page += "<div class=\"search\">标准号：<input name=\"q\" value=\"" + shownQuery + "\"></div>\n";
    page +=
        found == 0 ? "<p class=\"none\">没有找到与“" + shownQuery + "”相符的标准。</p>\n" : list;
    page += "<div class=\"page\">共 " + std::to_string(found) +
            " 条记录 第1页/共1页 首页 上一页 下一页 尾页</div>\n";
    return page + tail;
}

std::string downloadPage(const Standard& s) {
    return head(s.number) + "<h1>" + htmlEscaped(s.number) + " " + htmlEscaped(s.title) +
           "</h1>\n<p>大小：" + sizeOf(s) + " 日期：" + dateOf(s) + "</p>\n<p><a href=\"" +
           fileLink(s) + "\">下载文件</a></p>\n" + tail;
}

std::string notFoundPage() {
    return head("未找到") + "<p>未找到该文献。</p>\n" + tail;
}

// Plain text, not HTML, so nothing is escaped.
std::string documentFile(const Standard& s) {
    return s.number + " " + s.title + "\n本文件由本地标准文献站生成，仅供测试。\n";
}

}  // namespace osmerin::docsite
