// The pages that list documents: a search's results, and a document's own
// page with its file. A result's number and title stay in the one link the
// window reads (span class g2), marked only as it knows how to unmark.
#include <charconv>
#include <cstdio>
#include <ctime>
#include <span>
#include <utility>

#include "docsite/library/catalogue.h"
#include "docsite/names/document_formats.h"
#include "docsite/names/query.h"
#include "docsite/text/encodings.h"
#include "docsite/text/scripts.h"
#include "docsite/web/page_frame.h"
#include "docsite/web/pages.h"
#include "site/addresses.h"

namespace osmerin::docsite {
namespace {

// Where a browser shows a document itself.
constexpr std::string_view readingPath = "/read/";
// What marks a word found in a link's text: the window takes it out.
constexpr std::string_view linkMark = "<font color=\"red\">";
constexpr std::string_view linkMarkEnd = "</font>";

// Without printf, which is most of a long page's cost: a page lists a
// thousand of these.
std::string sizeText(std::uintmax_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " 字节";
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    for (; value >= 1024 && unit + 1 < std::size(units); ++unit) value /= 1024;
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1).ptr;
    return std::string(text, end) + " " + units[unit];
}

std::string dateText(std::time_t time) {
    std::tm fields{};
    localtime_r(&time, &fields);
    char text[32];
    const auto put = [&](char* at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            at[i] = static_cast<char>('0' + value % 10);
    };
    const int year = fields.tm_year + 1900;
    if (year < 0 || year > 9999) {  // a clock gone wrong, as printf writes it
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, fields.tm_mon + 1, fields.tm_mday);
        return text;
    }
    put(text, year, 4);
    text[4] = '-';
    put(text + 5, fields.tm_mon + 1, 2);
    text[7] = '-';
    put(text + 8, fields.tm_mday, 2);
    return std::string(text, 10);
}

// The folder a library document lies in, as a page shows it: most rows of
// a page share one, made into text once.
class FolderText {
  public:
    const std::string& of(const ListedDocument& s) {
        const std::string_view path = s.path;
        const std::size_t slash = path.rfind('/');
        const std::string_view folder =
            slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
        if (made_ && folder == folder_) return text_;
        folder_ = folder;
        text_ = folder.empty() ? "（根目录）" : withBlankControls(utf8OrGb18030Text(folder)) + "/";
        made_ = true;
        return text_;
    }

  private:
    std::string folder_;
    std::string text_;
    bool made_ = false;
};

// The status as a badge: its word on its colour.
void appendBadge(std::string& out, EditionStatus status) {
    const auto colour = [&] {
        switch (status) {
            case EditionStatus::current:
                return "st-current";
            case EditionStatus::upcoming:
                return "st-upcoming";
            case EditionStatus::replaced:
                return "st-replaced";
            case EditionStatus::withdrawn:
                return "st-withdrawn";
            case EditionStatus::unknown:
                break;
        }
        return "st-unknown";
    };
    out += "<span class=\"badge ";
    out += colour();
    out += "\">";
    out += statusWord(status);
    out += "</span>";
}

// What is known of the file, each handed to `visit` with its label (none
// for a note): a sample is marked as one and has no date.
template <typename Visit>
void forEachFileFact(const ListedDocument& s, FolderText& folders, Visit&& visit) {
    if (s.sample) {
        visit("", "示例文献");
        visit("大小", sizeText(sampleFile(s).size()));
        return;
    }
    visit("大小", s.bytes ? sizeText(*s.bytes) : "未知");
    if (s.modified) visit("日期", dateText(*s.modified));
    visit("位置", folders.of(s));
    if (s.titleByOcr) visit("", "标题由封面扫描图识别");
}

// `text` with each of `places` in it marked, as the window unmarks them.
void appendMarked(std::string& out, std::string_view text, std::span<const Match> places) {
    std::size_t plain = 0;
    for (const Match& place : places) {
        appendEscaped(out, text.substr(plain, place.from - plain));
        out += linkMark;
        appendEscaped(out, text.substr(place.from, place.to - place.from));
        out += linkMarkEnd;
        plain = place.to;
    }
    appendEscaped(out, text.substr(plain));
}

// A document as its link and page name it: its number, with the part a
// search matched marked, then its title with the words found in it marked,
// then what tells it apart and its status. A document known by its title
// alone has no number.
void appendName(std::string& out, const ListedDocument& s,
                const std::vector<std::string>& words = {}) {
    if (!s.number.empty()) {
        appendMarked(out, s.number,
                     s.marked ? std::span<const Match>(&*s.marked, 1) : std::span<const Match>());
        out += ' ';
    }
    appendMarked(out, s.title, words.empty() ? std::vector<Match>() : placesOf(s.title, words));
    if (!s.apart.empty()) {
        out += "（";
        appendEscaped(out, s.apart);
        out += "）";
    }
    if (s.status) {
        out += "（";
        out += statusWord(*s.status);
        out += "）";
    }
}

// A passage of a document's text, each word found (between U+0001 and
// U+0002) marked; the rest is text, whatever it holds.
void appendPassage(std::string& out, std::string_view passage) {
    out += "<p class=\"passage\">";
    for (std::size_t at = 0; at < passage.size();) {
        const std::size_t mark = passage.find_first_of("\x01\x02", at);
        appendEscaped(out, passage.substr(at, mark - at));
        if (mark == std::string_view::npos) break;
        out += passage[mark] == '\x01' ? "<mark>" : "</mark>";
        at = mark + 1;
    }
    out += "</p>\n";
}

std::string pageLink(std::string_view query, std::size_t page, std::string_view text) {
    return "<a href=\"" + htmlEscaped(addresses::searchPath(query, page)) + "\">" +
           std::string(text) + "</a>";
}

// "共 N 条记录 第P页/共M页" and the links to the first, previous, next and
// last pages, each only where it leads elsewhere.
std::string pager(const ResultSlice& slice, std::string_view query) {
    const std::size_t pages =
        slice.total == 0 ? 1 : (slice.total + entriesPerPage - 1) / entriesPerPage;
    const std::size_t page = slice.page;
    std::string text = "<nav class=\"pages\" aria-label=\"分页\"><span>共 " +
                       std::to_string(slice.total) + " 条记录 第" + std::to_string(page) + "页/共" +
                       std::to_string(pages) + "页</span>";
    const auto link = [&](std::size_t to, std::string_view name) {
        text += ' ';
        text += pageLink(query, to, name);
    };
    if (page > 1) {
        link(1, "首页");
        link(page - 1, "上一页");
    }
    if (page < pages) {
        link(page + 1, "下一页");
        link(pages, "尾页");
    }
    return text + "</nav>\n";
}

// A number, linked to its document where the library holds one.
void appendEdition(std::string& out, const std::string& number, const EditionSheet& sheet) {
    const auto held = sheet.held.find(number);
    if (held == sheet.held.end()) {
        appendEscaped(out, number);
        return;
    }
    out += "<a href=\"";
    out += addresses::documentPath(held->second);
    out += "\">";
    appendEscaped(out, number);
    out += "</a>";
}

// A field of a document's page: its label, then what `value` writes.
template <typename Value>
void appendField(std::string& out, std::string_view label, Value&& value) {
    out += "<dt>";
    out += label;
    out += "</dt><dd>";
    value();
    out += "</dd>\n";
}

// Each field known of an edition, by its label.
void appendEditionFields(std::string& out, const EditionSheet& sheet) {
    const auto numbers = [&](const std::vector<std::string>& list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i > 0) out += "，";
            appendEdition(out, list[i], sheet);
        }
    };
    const EditionFacts& facts = sheet.facts;
    appendField(out, "状态", [&] { appendBadge(out, sheet.status); });
    for (const auto& [label, date] :
         {std::pair{"发布日期", &facts.issued}, std::pair{"实施日期", &facts.effective},
          std::pair{"废止日期", &facts.withdrawn}})
        if (*date) appendField(out, label, [&] { out += (*date)->text(); });
    for (const bool partial : {false, true}) {
        std::vector<std::string> replaced;
        for (const Replacement& each : facts.replaces)
            if (each.partial == partial) replaced.push_back(each.number);
        if (!replaced.empty())
            appendField(out, partial ? "部分代替" : "代替", [&] { numbers(replaced); });
    }
    if (!sheet.replacedBy.empty()) appendField(out, "被代替", [&] { numbers(sheet.replacedBy); });
    if (!facts.englishTitle.empty())
        appendField(out, "英文名称", [&] { appendEscaped(out, facts.englishTitle); });
    if (!facts.filing.empty())
        appendField(out, "备案号", [&] { appendEscaped(out, facts.filing); });
    if (!sheet.otherEditions.empty())
        appendField(out, "库中其他版本", [&] { numbers(sheet.otherEditions); });
}

}  // namespace

std::string resultPage(const ResultSlice& slice, std::string_view query, const SiteFacts& site) {
    std::string page = pageHead("检索 " + std::string(query), query);
    page += "<h1>检索“";
    appendEscaped(page, query);
    page += "”</h1>\n";
    if (slice.total == 0)
        page += "<p class=\"none\">没有找到与“" + htmlEscaped(query) +
                "”相符的标准号或标题。标准号可以只输入一部分（如 GB 50016），"
                "标题可以输入其中的词（如 防火 规范）。</p>\n";
    else if (slice.byTitle > 0 || slice.byText > 0)
        page += "<p class=\"summary\">按标准号找到 " +
                std::to_string(slice.total - slice.byTitle - slice.byText) + " 条，按标题找到 " +
                std::to_string(slice.byTitle) + " 条" +
                (slice.byText > 0 ? "，按内容找到 " + std::to_string(slice.byText) + " 条"
                                  : std::string()) +
                "。</p>\n";
    std::size_t number = (slice.page - 1) * entriesPerPage;
    page.reserve(page.size() + slice.shown.size() * 640);
    FolderText folders;
    const std::vector<std::string> noWords;
    if (!slice.shown.empty()) page += "<ol class=\"results\">\n";
    for (const ListedDocument& s : slice.shown) {
        page += "<li><span class=\"g1\">";
        page += std::to_string(++number);
        page += ".</span><span class=\"g2\"><a href=\"";
        page += addresses::documentPath(s.docID);
        // The page of the passage, for the document's page to open at.
        if (s.passagePage > 0) page += "?page=" + std::to_string(s.passagePage);
        page += "\" target=\"_blank\">";
        // Only a title found by its words has them marked.
        appendName(page, s, s.foundBy == ListedDocument::FoundBy::title ? slice.words : noWords);
        page += "</a></span>";
        if (s.status) appendBadge(page, *s.status);
        // Text parted by ideographic blanks: a thousand rows to a page, each
        // without markup it does not need.
        page += "\n<div class=\"meta\">";
        bool first = true;
        forEachFileFact(s, folders, [&](std::string_view label, std::string_view value) {
            if (!std::exchange(first, false)) page += "　";
            if (!label.empty()) {
                page += label;
                page += "：";
            }
            appendEscaped(page, value);
        });
        if (s.foundBy == ListedDocument::FoundBy::kin) page += "　代号不同";
        page += "</div>\n";
        if (!s.passage.empty()) appendPassage(page, s.passage);
        page += "</li>\n";
    }
    if (!slice.shown.empty()) page += "</ol>\n";
    // Appended, not added: a long page is not copied again.
    page += pager(slice, query);
    page += pageTail(site);
    return page;
}

std::string downloadPage(const ListedDocument& s, const EditionSheet* edition,
                         std::size_t passagePage, const SiteFacts& site) {
    std::string page = pageHead(s.number.empty() ? s.title : s.number) + "<h1>";
    appendName(page, s);
    page += "</h1>\n<dl class=\"fields\">\n";
    if (edition != nullptr) appendEditionFields(page, *edition);
    FolderText folders;
    forEachFileFact(s, folders, [&](std::string_view label, std::string_view value) {
        appendField(page, label.empty() ? "说明" : label, [&] { appendEscaped(page, value); });
    });
    page += "</dl>\n<p class=\"actions\">";
    // A sample is text.
    if (s.sample || isShownByBrowsers(s.path)) {
        page += "<a class=\"button\" href=\"";
        page += readingPath;
        page += s.docID;
        if (passagePage > 0 && !s.sample) page += "#page=" + std::to_string(passagePage);
        page += "\" target=\"_blank\">在线阅读</a> ";
    }
    page += "<a class=\"button plain\" href=\"";
    page += s.sample ? "/files/" + s.docID + ".txt" : "/library/" + s.docID;
    page += "\">下载文件</a></p>\n";
    return page + pageTail(site);
}

}  // namespace osmerin::docsite
