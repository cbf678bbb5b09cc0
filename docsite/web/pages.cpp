#include "docsite/web/pages.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "docsite/library/catalogue.h"
#include "docsite/library/library.h"
#include "docsite/names/standard_number.h"
#include "site/addresses.h"

namespace osmerin::docsite {
namespace {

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
                continue;
        }
        out.append(text.substr(plain, at - plain));
        out += entity;
        plain = at + 1;
    }
    out.append(text.substr(plain));
}

std::string head(std::string_view title, std::string_view query = "") {
    return "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
           "<html>\n<head>\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\n"
           "<title>" +
           htmlEscaped(title) +
           " - 本地标准文献站</title>\n"
           "<style>body{font-size:14px} .g2 a{color:#00c} .g3{color:#666} .g1{color:#999}"
           " .foot{color:#666;margin-top:2em}</style>\n"
           "</head>\n<body>\n"
           "<div class=\"top\"><span class=\"g1\">本地标准文献站</span> | <a "
           "href=\"/\">标准检索</a>"
           " | <a href=\"/help.htm\">帮助</a></div>\n"
           // The form goes in UTF-8, as the address bar does; the site turns
           // it into the search page's address.
           "<form class=\"search\" action=\"/search\" method=\"get\" accept-charset=\"utf-8\">"
           "<label>标准号：<input name=\"q\" value=\"" +
           htmlEscaped(query) + "\"></label> <input type=\"submit\" value=\"检索\"></form>\n";
}

std::string tail(const SiteFacts& site) {
    const std::string folder = "文件夹“" + htmlEscaped(site.folder) + "”";
    std::string what;
    if (site.folder.empty())
        what = "本站提供 " + std::to_string(site.documents) + " 份示例标准，并非真实文献。";
    else if (site.reading)
        what = "本站正在读取" + folder + "中的文件。";
    else if (!site.problem.empty())
        what = "本站现在无法读取" + folder + "（" + htmlEscaped(site.problem) + "）。";
    else
        what = "本站提供" + folder + "中的 " + std::to_string(site.documents) + " 份文献。";
    if (site.skipped > 0 && !site.reading && site.problem.empty())
        what += "另有 " + std::to_string(site.skipped) +
                " 个文件未提供，<a href=\"/skipped.htm\">原因见此</a>。";
    if (site.pages.read < site.pages.readable && site.problem.empty())
        what += "已读取 " + std::to_string(site.pages.read) + " / " +
                std::to_string(site.pages.readable) + " 份文献";
    else if (site.pages.readable > 0 && site.problem.empty())
        what += "已读取全部 " + std::to_string(site.pages.readable) + " 份文献的内容";
    if (site.pages.readable > 0 && site.problem.empty())
        what += site.unread == 0 ? std::string("。")
                                 : "，其中 " + std::to_string(site.unread) +
                                       " 份无法读取，<a href=\"/unread.htm\">原因见此</a>。";
    return "<div class=\"foot\">" + what + "</div>\n</body>\n</html>\n";
}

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

// Only what is known of the file: a sample is marked as one and has no date.
void appendDetails(std::string& out, const ListedDocument& s) {
    if (s.sample) out += "<span class=\"g3\">示例文献</span> ";
    out += "<span class=\"g3\">大小：";
    if (s.sample)
        out += sizeText(sampleFile(s).size());
    else
        out += s.bytes ? sizeText(*s.bytes) : "未知";
    out += "</span>";
    if (!s.sample && s.modified) {
        out += " <span class=\"g3\">日期：";
        out += dateText(*s.modified);
        out += "</span>";
    }
    if (s.titleByOcr) out += " <span class=\"g3\">标题由封面扫描图识别</span>";
}

std::string fileLink(const ListedDocument& s) {
    return s.sample ? "/files/" + s.docID + ".txt" : "/library/" + s.docID;
}

// A document as its entry and page name it: its number, with the part a
// search matched in red, then its title. A document known by its title
// alone has no number.
void appendName(std::string& out, const ListedDocument& s) {
    if (!s.number.empty()) {
        if (!s.marked) {
            appendEscaped(out, s.number);
        } else {
            const std::string_view number = s.number;
            const Match m = *s.marked;
            appendEscaped(out, number.substr(0, m.from));
            out += "<font color=\"red\">";
            appendEscaped(out, number.substr(m.from, m.to - m.from));
            out += "</font>";
            appendEscaped(out, number.substr(m.to));
        }
        out += ' ';
    }
    appendEscaped(out, s.title);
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

// Each field known of an edition, by its label.
void appendEditionFields(std::string& out, const EditionSheet& sheet) {
    const auto field = [&](std::string_view label, auto&& value) {
        out += "<br>\n<span class=\"g3\">";
        out += label;
        out += "：</span>";
        value();
    };
    const auto numbers = [&](const std::vector<std::string>& list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i > 0) out += "，";
            appendEdition(out, list[i], sheet);
        }
    };
    const EditionFacts& facts = sheet.facts;
    field("状态", [&] { out += statusWord(sheet.status); });
    for (const auto& [label, date] :
         {std::pair{"发布日期", &facts.issued}, std::pair{"实施日期", &facts.effective},
          std::pair{"废止日期", &facts.withdrawn}})
        if (*date) field(label, [&] { out += (*date)->text(); });
    for (const bool partial : {false, true}) {
        std::vector<std::string> replaced;
        for (const Replacement& each : facts.replaces)
            if (each.partial == partial) replaced.push_back(each.number);
        if (!replaced.empty()) field(partial ? "部分代替" : "代替", [&] { numbers(replaced); });
    }
    if (!sheet.replacedBy.empty()) field("被代替", [&] { numbers(sheet.replacedBy); });
    if (!facts.englishTitle.empty())
        field("英文名称", [&] { appendEscaped(out, facts.englishTitle); });
    if (!facts.filing.empty()) field("备案号", [&] { appendEscaped(out, facts.filing); });
    if (!sheet.otherEditions.empty()) field("库中其他版本", [&] { numbers(sheet.otherEditions); });
}

// A passage of a document's text, each word found (between U+0001 and
// U+0002) in red; the rest is text, whatever it holds.
void appendPassage(std::string& out, std::string_view passage) {
    out += "<br>\n<span class=\"g3 passage\">";
    for (std::size_t at = 0; at < passage.size();) {
        const std::size_t mark = passage.find_first_of("\x01\x02", at);
        appendEscaped(out, passage.substr(at, mark - at));
        if (mark == std::string_view::npos) break;
        out += passage[mark] == '\x01' ? "<font color=\"red\">" : "</font>";
        at = mark + 1;
    }
    out += "</span>";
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
    std::string text = "<div class=\"page\">共 " + std::to_string(slice.total) + " 条记录 第" +
                       std::to_string(page) + "页/共" + std::to_string(pages) + "页";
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
    return text + "</div>\n";
}

}  // namespace

std::string htmlEscaped(std::string_view text) {
    std::string out;
    appendEscaped(out, text);
    return out;
}

std::string resultPage(const ResultSlice& slice, std::string_view query, const SiteFacts& site) {
    std::string page = head("检索 " + std::string(query), query);
    if (slice.total == 0)
        page += "<p class=\"none\">没有找到与“" + htmlEscaped(query) +
                "”相符的标准号或标题。标准号可以只输入一部分（如 GB 50016），"
                "标题可以输入其中的词（如 防火 规范）。</p>\n";
    else if (slice.byTitle > 0 || slice.byText > 0)
        page += "<p class=\"g3\">按标准号找到 " +
                std::to_string(slice.total - slice.byTitle - slice.byText) + " 条，按标题找到 " +
                std::to_string(slice.byTitle) + " 条" +
                (slice.byText > 0 ? "，按内容找到 " + std::to_string(slice.byText) + " 条"
                                  : std::string()) +
                "。</p>\n";
    std::size_t number = (slice.page - 1) * entriesPerPage;
    page.reserve(page.size() + slice.shown.size() * 320);
    for (const ListedDocument& s : slice.shown) {
        page += "<p><span class=\"g1\">";
        page += std::to_string(++number);
        page += ".</span><span class=\"g2\"><a href=\"";
        page += addresses::documentPath(s.docID);
        page += "\" target=\"_blank\">";
        appendName(page, s);
        page += "</a></span><br>\n";
        appendDetails(page, s);
        if (s.foundBy == ListedDocument::FoundBy::kin)
            page += " <span class=\"g3\">代号不同</span>";
        if (!s.passage.empty()) appendPassage(page, s.passage);
        page += "</p>\n";
    }
    return page + pager(slice, query) + tail(site);
}

std::string downloadPage(const ListedDocument& s, const EditionSheet* edition,
                         const SiteFacts& site) {
    std::string page = head(s.number.empty() ? s.title : s.number) + "<h1>";
    appendName(page, s);
    page += "</h1>\n<p>";
    appendDetails(page, s);
    if (edition != nullptr) appendEditionFields(page, *edition);
    return page + "</p>\n<p><a href=\"" + fileLink(s) + "\">下载文件</a></p>\n" + tail(site);
}

std::string homePage(const SiteFacts& site) {
    return head("标准检索") +
           "<p>输入标准号（如 GB/T 1.1）或标题中的词（如 防火 规范）后按回车或“检索”，"
           "即列出标准号或标题相符的文献。</p>\n"
           "<p>一批标准是否现行、被什么代替：<a href=\"/check.htm\">标准查新</a>。"
           "文件夹中的状态表：<a href=\"/status.htm\">状态表</a>。</p>\n" +
           tail(site);
}

std::string helpPage(const SiteFacts& site) {
    return head("帮助") +
           "<h2>如何检索</h2>\n"
           "<p>按标准号或按标题检索都可以：标题中的词用空格隔开，每个词都要出现，"
           "如 <code>防火 "
           "规范</code>；繁体字也能找到简体的标题。按标题找到的列在按标准号找到的之后。</p>\n"
           "<p>在“标准号”中输入标准号的全部或一部分，如 <code>GB/T 1.1</code>、<code>GB "
           "50016</code>"
           " 或 <code>2020</code>。大小写、空格和斜杠的写法（/、／ 或不写）都不影响结果；"
           "代号多写或少写 /T、/Z 的同号标准（如检索 <code>GB 50001</code> 时的 "
           "<code>GB/T 50001</code>）列在相符的之后，注明“代号不同”；"
           "一页最多列出 1000 条，其余的在后面的页中。</p>\n"
           "<h2>现行、被代替与废止</h2>\n"
           "<p>同一标准的各版（代号和编号相同、年代号不同）中，较新的一版实施后，较旧的一版即为"
           "“被代替”；封面上的“代替”也算。把状态表（CSV 文件或 Excel 工作簿 .xlsx 的第一个工作表，"
           "首行有“标准号”列和“标准名称”“状态”“代替”“被代替”“发布日期”“实施日期”“废止日期”"
           "中至少一列，如国家标准目录导出的表格）放在文件夹中任何地方，其中所写优先；"
           "状态表不作为文献列出，读不了的行见<a href=\"/status.htm\">状态表</a>页。"
           "状态有：现行（状态表如此写）、即将实施（实施日期在今天之后）、被代替、"
           "废止（状态表如此写，或废止日期已到）和状态未知。"
           "<a href=\"/check.htm\">标准查新</a>页可一次查一批标准号，结果也可下载为 CSV "
           "表格。</p>\n"
           "<h2>文件如何命名</h2>\n"
           "<p>"
           "文件名中含有标准号的文件都会被检索到：标准号可以在文件名开头，也可以在序号或标题之后，"
           "如 "
           "<code>GB／T 1.1-2020 标准化工作导则.pdf</code>、<code>GBT 17626.2—2018.pdf</code>、"
           "<code>001-公路工程标准体系-JTG1001-2017.pdf</code>、"
           "<code>宿舍建筑设计规范JGJ+36-2016.pdf</code>、<code>ISO_9001_2015.pdf</code>。"
           "斜杠和空格可以写作 <code>／</code>、<code>_</code>、<code>-</code>、<code>.</code>、"
           "<code>+</code>、空格或不写；年代号前可以是 "
           "<code>-</code>、<code>—</code>、<code>_</code>"
           " 或空格。认得的代号有国家标准（GB、GB/T、GBZ 等）、行业标准、地方标准（DB32/T 等）、"
           "团体标准（T/…）、企业标准（Q/…）和常见的国际、国外标准（ISO、IEC、EN、BS、DIN、ASTM "
           "等）；"
           "其他字母（如 "
           "IMG、PDF）不算标准号。结果按标准号排列，同一标准的新版在前。"
           "文件名中没有标准号的文档（PDF、OFD、CAJ、Word、WPS、Excel、PowerPoint、TXT、HTML、"
           "CHM、EPUB、DjVu 等，如 <code>建筑模数协调标准.pdf</code>）按标题列出和检索；"
           "照片、压缩包、程序等没有标准号的文件不算文献。子文件夹一并检索；"
           "隐藏文件（名称以点开头）不提供。未提供的文件及原因见"
           "<a href=\"/skipped.htm\">未提供的文件</a>。</p>\n"
           "<h2>文献内容</h2>\n"
           "<p>本站在后台读取 PDF 和 Word（DOCX）文献的内容：封面上的标准号和标题补上文件名中没有的"
           "（如 "
           "<code>scan0001.pdf</code>；扫描的封面由文字识别读出，标题注明“标题由封面扫描图识别”），"
           "正文中的词也能找到文献，列在按标准号和按标题找到的之后，"
           "并摘出含有这些词的一段。读取时页面底部显示进度；无法读取的文献（损坏、有密码等）见"
           "<a href=\"/unread.htm\">无法读取的文献</a>，它们仍按文件名检索。</p>\n" +
           tail(site);
}

std::string notFoundPage(const SiteFacts& site) {
    return head("未找到") + "<p>未找到该文献。</p>\n" + tail(site);
}

std::string indexingPage(const SiteFacts& site) {
    return head("正在建立索引") + "<p>本站正在读取文件夹中的文件，请稍后再试。</p>\n" + tail(site);
}

std::string problemPage(const SiteFacts& site) {
    return head("无法读取文件夹") + "<p class=\"problem\">本站现在无法读取文件夹“" +
           htmlEscaped(site.folder) + "”：" + htmlEscaped(site.problem) +
           "。检索暂时无法进行；文件夹恢复后本站会自动重新读取。</p>\n" + tail(site);
}

std::string searchUnavailablePage(std::string_view why, const SiteFacts& site) {
    const std::string reason = why.empty() ? "正在建立标题索引" : htmlEscaped(why);
    return head("检索暂时无法进行") + "<p class=\"problem\">检索暂时无法进行：" + reason +
           "。请稍后再试；本站恢复后即可检索。</p>\n" + tail(site);
}

std::string queryTooLongPage(const SiteFacts& site) {
    return head("检索词过长") + "<p>检索词过长，请输入标准号或其中一部分。</p>\n" + tail(site);
}

std::string skippedPage(const std::vector<SkippedFile>& skipped, const SiteFacts& site) {
    using Why = SkippedFile::Why;
    constexpr std::size_t mostListed = 1000;  // of each kind
    const struct {
        Why why;
        const char* heading;
    } kinds[] = {
        {Why::unreadable, "无法读取"},
        {Why::notDocument, "不是文献（文件名中没有认得的标准号，或是数据、程序、配置文件）"},
        {Why::hidden, "隐藏（名称以点开头），连同其中的文件"},
        {Why::outside, "链接指向文件夹之外或隐藏处"},
    };
    std::string page = head("未提供的文件") + "<h1>未提供的文件</h1>\n";
    for (const auto& kind : kinds) {
        std::string items;
        std::size_t count = 0;
        for (const auto& s : skipped) {
            if (s.why != kind.why || ++count > mostListed) continue;
            items += "<li>" + htmlEscaped(withBlankControls(s.path));
            if (s.error != 0) items += "：" + htmlEscaped(reasonText(s.error));
            items += "</li>\n";
        }
        if (count == 0) continue;
        page += "<h2>" + std::string(kind.heading) + "：" + std::to_string(count) +
                " 个</h2>\n<ul>\n" + items + "</ul>\n";
        if (count > mostListed)
            page += "<p>另有 " + std::to_string(count - mostListed) + " 个未列出。</p>\n";
    }
    if (skipped.empty()) page += "<p>文件夹中的文件都已提供。</p>\n";
    return page + tail(site);
}

std::string checkPage(const std::vector<CheckRow>* rows, const SiteFacts& site) {
    std::string page =
        head("标准查新") +
        "<h1>标准查新</h1>\n"
        "<p>每行一个标准号，或粘贴文件中的“规范性引用文件”，即列出各标准的状态、代替它的标准和"
        "库中的最新版本。</p>\n"
        "<form method=\"post\" action=\"/check.htm\" accept-charset=\"utf-8\">"
        "<label>标准号：<br><textarea name=\"numbers\" rows=\"12\" cols=\"60\"></textarea></label>"
        "<br><input type=\"submit\" value=\"查新\"> "
        "<input type=\"submit\" value=\"下载表格（CSV）\" formaction=\"/check.csv\"></form>\n";
    if (rows == nullptr) return page + tail(site);
    if (rows->empty()) return page + "<p>没有输入标准号。</p>\n" + tail(site);
    page += "<table border=\"1\">\n<tr>";
    for (const std::string& column : checkColumns()) page += "<th>" + column + "</th>";
    page += "</tr>\n";
    for (const CheckRow& row : *rows) {
        const std::vector<std::string> cells = checkCells(row);
        page += "<tr>";
        for (std::size_t i = 0; i < cells.size(); ++i) {
            page += "<td>";
            // The newest edition held, linked to its page.
            if (i == 4 && row.newestHeldAs) {
                page += "<a href=\"";
                page += addresses::documentPath(std::to_string(*row.newestHeldAs));
                page += "\">";
                appendEscaped(page, cells[i]);
                page += "</a>";
            } else {
                appendEscaped(page, withBlankControls(cells[i]));
            }
            page += "</td>";
        }
        page += "</tr>\n";
    }
    return page + "</table>\n" + tail(site);
}

std::string csvRow(const std::vector<std::string>& cells) {
    std::string row;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) row += ',';
        const std::string& cell = cells[i];
        if (cell.find_first_of(",\"\r\n") == std::string::npos) {
            row += cell;
            continue;
        }
        row += '"';
        for (const char c : cell) row += c == '"' ? std::string("\"\"") : std::string(1, c);
        row += '"';
    }
    return row + "\r\n";
}

std::string statusPage(const Editions* editions, const SiteFacts& site) {
    constexpr std::size_t mostListed = 1000;  // problems of each list, and notes
    std::string page = head("状态表") + "<h1>状态表</h1>\n";
    if (editions == nullptr || editions->lists().empty())
        return page +
               "<p>文件夹中没有状态表。首行有“标准号”列和“标准名称”“状态”“代替”“被代替”"
               "“发布日期”“实施日期”“废止日期”中至少一列的 CSV 文件或 Excel 工作簿（.xlsx，"
               "看第一个工作表）即是状态表。</p>\n" +
               tail(site);
    for (const auto& list : editions->lists()) {
        const StatusList& read = list->list;
        page += "<h2>";
        appendEscaped(page, withBlankControls(utf8OrGb18030Text(list->name)));
        page += "：读出 " + std::to_string(read.rows.size()) + " 个标准号</h2>\n";
        if (read.problems.empty()) continue;
        page += "<ul>\n";
        for (std::size_t i = 0; i < read.problems.size() && i < mostListed; ++i) {
            const ListProblem& problem = read.problems[i];
            page += "<li>";
            if (problem.row > 0) page += "第 " + std::to_string(problem.row) + " 行：";
            appendEscaped(page, problem.why);
            page += "</li>\n";
        }
        page += "</ul>\n";
        if (read.problems.size() > mostListed)
            page += "<p>另有 " + std::to_string(read.problems.size() - mostListed) +
                    " 行未列出。</p>\n";
    }
    const auto& notes = editions->notes();
    if (!notes.empty()) {
        page += "<h2>已更正</h2>\n<ul>\n";
        for (std::size_t i = 0; i < notes.size() && i < mostListed; ++i) {
            page += "<li>";
            appendEscaped(page, notes[i]);
            page += "</li>\n";
        }
        page += "</ul>\n";
        if (notes.size() > mostListed)
            page += "<p>另有 " + std::to_string(notes.size() - mostListed) + " 处未列出。</p>\n";
    }
    return page + tail(site);
}

std::string unreadPage(const std::vector<UnreadDocument>& unread, const SiteFacts& site) {
    constexpr std::size_t mostListed = 1000;
    std::string page = head("无法读取的文献") + "<h1>无法读取的文献</h1>\n";
    if (unread.empty()) return page + "<p>没有无法读取的文献。</p>\n" + tail(site);
    page += "<p>以下 " + std::to_string(unread.size()) +
            " 份文献的内容无法读取，只能按文件名检索；文件改动后会再读取。</p>\n<ul>\n";
    for (std::size_t i = 0; i < unread.size() && i < mostListed; ++i) {
        page += "<li>";
        appendEscaped(page, withBlankControls(unread[i].path));
        page += "：";
        appendEscaped(page, unread[i].failure);
        page += "</li>\n";
    }
    page += "</ul>\n";
    if (unread.size() > mostListed)
        page += "<p>另有 " + std::to_string(unread.size() - mostListed) + " 份未列出。</p>\n";
    return page + tail(site);
}

}  // namespace osmerin::docsite
