/*
 * Builds the site's pages other than search results and documents: home, help, the notices for
 * when something cannot be served, and the reports on skipped files, checked numbers, status lists
 * and unread documents. The page functions each return a whole page in UTF-8, framed by pageHead
 * and pageTail, and keep nothing between calls. File names, reasons and checked values are escaped
 * as they are added. The reports on files and status lists stop at 1000 entries a group and say
 * how many were left out. csvRow stands apart: it makes one line of a CSV table.
 */
#include "docsite/web/pages.h"

#include "docsite/library/library.h"
#include "docsite/names/standard_number.h"
#include "docsite/web/page_frame.h"
#include "site/addresses.h"

namespace osmerin::docsite {

std::string homePage(const SiteFacts& site) {
    return pageHead("标准检索") + "<h1>标准检索</h1>\n" +
           "<p>输入标准号（如 GB/T 1.1）或标题中的词（如 防火 规范）后按回车或“检索”，"
           "即列出标准号或标题相符的文献。</p>\n"
           "<p>一批标准是否现行、被什么代替：<a href=\"/check.htm\">标准查新</a>。"
           "文件夹中的状态表：<a href=\"/status.htm\">状态表</a>。</p>\n" +
           pageTail(site);
}

// The text repeats facts and labels set by other code, and nothing ties them together: 1000
// entries a page, the notes 代号不同 and 标题由封面扫描图识别 on result rows, and the button names on a
// document's page. A change there needs the same change here.
std::string helpPage(const SiteFacts& site) {
    return pageHead("帮助") +
           "<h1>帮助</h1>\n<h2>如何检索</h2>\n"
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
           "<a href=\"/unread.htm\">无法读取的文献</a>，它们仍按文件名检索。</p>\n"
           "<h2>文献页</h2>\n"
           "<p>检索结果中的每条列出状态、大小、文件日期和所在文件夹。点开后的文献页逐项列出状态、"
           "日期和代替关系；“在线阅读”在浏览器中直接打开 PDF 和文本文件（按内容找到时翻到那一段"
           "所在的页），“下载文件”保存文件本身。</p>\n" +
           pageTail(site);
}

std::string notFoundPage(const SiteFacts& site) {
    return pageHead("未找到") + "<h1>未找到</h1>\n<p>未找到该文献。</p>\n" + pageTail(site);
}

// Whether site.snapshot is set tells a site that waits for an index snapshot from one that reads
// the folder itself; the footer makes the same distinction.
std::string indexingPage(const SiteFacts& site) {
    return pageHead("正在建立索引") + "<h1>正在建立索引</h1>\n<p>" +
           (site.snapshot ? "本站正在等待索引快照" : "本站正在读取文件夹中的文件") +
           "，请稍后再试。</p>\n" + pageTail(site);
}

// Meant for when site.problem is set, since it is printed as the reason after the colon.
std::string problemPage(const SiteFacts& site) {
    return pageHead("无法读取文件夹") +
           "<h1>无法读取文件夹</h1>\n<p class=\"problem\">本站现在无法读取文件夹“" +
           htmlEscaped(site.folder) + "”：" + htmlEscaped(site.problem) +
           "。检索暂时无法进行；文件夹恢复后本站会自动重新读取。</p>\n" + pageTail(site);
}

// An empty reason stands for the title index still being built; any other is escaped and shown as
// given.
std::string searchUnavailablePage(std::string_view why, const SiteFacts& site) {
    const std::string reason = why.empty() ? "正在建立标题索引" : htmlEscaped(why);
    return pageHead("检索暂时无法进行") +
           "<h1>检索暂时无法进行</h1>\n<p class=\"problem\">检索暂时无法进行：" + reason +
           "。请稍后再试；本站恢复后即可检索。</p>\n" + pageTail(site);
}

// The query is not repeated, either in the text or in the search form, which pageHead leaves blank
// by default.
std::string queryTooLongPage(const SiteFacts& site) {
    return pageHead("检索词过长") +
           "<h1>检索词过长</h1>\n<p>检索词过长，请输入标准号或其中一部分。</p>\n" + pageTail(site);
}

std::string skippedPage(const std::vector<SkippedFile>& skipped, const SiteFacts& site) {
    using Why = SkippedFile::Why;
    constexpr std::size_t mostListed = 1000;  // of each kind
    // The groups appear on the page in this order. A file is listed only under a reason found in
    // this table, so a new value of Why needs a row here.
    const struct {
        Why why;
        const char* heading;
    } kinds[] = {
        {Why::unreadable, "无法读取"},
        {Why::notDocument, "不是文献（文件名中没有认得的标准号，或是数据、程序、配置文件）"},
        {Why::hidden, "隐藏（名称以点开头），连同其中的文件"},
        {Why::outside, "链接指向文件夹之外或隐藏处"},
    };
    std::string page = pageHead("未提供的文件") + "<h1>未提供的文件</h1>\n";
    // Goes through all the skipped files once for each kind. The items are gathered apart because
    // the heading before them needs the count, which is known only at the end.
    for (const auto& kind : kinds) {
        std::string items;
        std::size_t count = 0;
        for (const auto& s : skipped) {
            // The kind is tested first, so only files of this kind are counted, and the count goes
            // on rising past the limit. With 1003 hidden files, 1000 are listed, the heading says
            // 1003 and the closing line says 3.
            if (s.why != kind.why || ++count > mostListed) continue;
            items += "<li>" + htmlEscaped(withBlankControls(s.path));
            // An error of 0 means there is no system error to explain, so the path stands alone.
            if (s.error != 0) items += "：" + htmlEscaped(reasonText(s.error));
            items += "</li>\n";
        }
        // A kind with no files gets no heading.
        if (count == 0) continue;
        page += "<h2>" + std::string(kind.heading) + "：" + std::to_string(count) +
                " 个</h2>\n<ul>\n" + items + "</ul>\n";
        if (count > mostListed)
            page += "<p>另有 " + std::to_string(count - mostListed) + " 个未列出。</p>\n";
    }
    if (skipped.empty()) page += "<p>文件夹中的文件都已提供。</p>\n";
    return page + pageTail(site);
}

std::string checkPage(const std::vector<CheckRow>* rows, const SiteFacts& site) {
    // Both buttons post the same text: formaction on the second overrides the form's action, so it
    // goes to /check.csv instead of coming back to this page. The text area is written empty each
    // time, even above a table of results.
    std::string page =
        pageHead("标准查新") +
        "<h1>标准查新</h1>\n"
        "<p>每行一个标准号，或粘贴文件中的“规范性引用文件”，即列出各标准的状态、代替它的标准和"
        "库中的最新版本。</p>\n"
        "<form method=\"post\" action=\"/check.htm\" accept-charset=\"utf-8\">"
        "<p><label for=\"numbers\">标准号（每行一个）</label><br>"
        "<textarea id=\"numbers\" name=\"numbers\" rows=\"12\" cols=\"60\"></textarea></p>"
        "<p class=\"actions\"><input type=\"submit\" value=\"查新\"> "
        "<input class=\"plain\" type=\"submit\" value=\"下载表格（CSV）\" "
        "formaction=\"/check.csv\"></p></form>\n";
    // Null and empty differ: null shows the form alone, while an empty list adds the note that no
    // number was entered.
    if (rows == nullptr) return page + pageTail(site);
    if (rows->empty()) return page + "<p>没有输入标准号。</p>\n" + pageTail(site);
    page += "<div class=\"table\"><table>\n<caption>查新结果</caption>\n<tr>";
    // The headings come from checkColumns and the cells from checkCells, so the two must keep the
    // same columns in the same order.
    for (const std::string& column : checkColumns())
        page += "<th scope=\"col\">" + column + "</th>";
    page += "</tr>\n";
    for (const CheckRow& row : *rows) {
        const std::vector<std::string> cells = checkCells(row);
        page += "<tr>";
        // The 4 tested below is a position in what checkCells returns, counted from 0, so it means
        // the fifth cell. If the columns are moved there, it must move too, or the link lands on
        // another value.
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
    return page + "</table></div>\n" + pageTail(site);
}

// Quotes a cell only if it holds a comma, a quote or a line break, and doubles the quotes inside
// it. The cells 5 and a"b become 5,"a""b". An empty cell leaves nothing between its commas, and
// the row ends in CR LF.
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
    std::string page = pageHead("状态表") + "<h1>状态表</h1>\n";
    // No editions at all and editions without lists are treated alike: the page explains what
    // counts as a status list and ends there, without the notes.
    if (editions == nullptr || editions->lists().empty())
        return page +
               "<p>文件夹中没有状态表。首行有“标准号”列和“标准名称”“状态”“代替”“被代替”"
               "“发布日期”“实施日期”“废止日期”中至少一列的 CSV 文件或 Excel 工作簿（.xlsx，"
               "看第一个工作表）即是状态表。</p>\n" +
               pageTail(site);
    for (const auto& list : editions->lists()) {
        const StatusList& read = list->list;
        page += "<h2>";
        // Escaping comes last, after the name's bytes are made into text, so that it works on
        // exactly what is shown.
        appendEscaped(page, withBlankControls(utf8OrGb18030Text(list->name)));
        page += "：读出 " + std::to_string(read.rows.size()) + " 个标准号</h2>\n";
        // A list without problems shows only its heading with the count of numbers read.
        if (read.problems.empty()) continue;
        page += "<ul>\n";
        // The limit starts afresh for each list, so a list with many problems does not hide those
        // of the next.
        for (std::size_t i = 0; i < read.problems.size() && i < mostListed; ++i) {
            const ListProblem& problem = read.problems[i];
            page += "<li>";
            // A problem whose row is 0 is not tied to a row, so it is shown without a row number.
            if (problem.row > 0) page += "第 " + std::to_string(problem.row) + " 行：";
            appendEscaped(page, problem.why);
            page += "</li>\n";
        }
        page += "</ul>\n";
        if (read.problems.size() > mostListed)
            page += "<p>另有 " + std::to_string(read.problems.size() - mostListed) +
                    " 行未列出。</p>\n";
    }
    // The notes belong to the editions as a whole, not to one list, so they come once, after the
    // lists, with a limit of their own.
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
    return page + pageTail(site);
}

std::string unreadPage(const std::vector<UnreadDocument>& unread, const SiteFacts& site) {
    constexpr std::size_t mostListed = 1000;
    std::string page = pageHead("无法读取的文献") + "<h1>无法读取的文献</h1>\n";
    // Returns early so that the count and the list are written only when there is something to
    // list.
    if (unread.empty()) return page + "<p>没有无法读取的文献。</p>\n" + pageTail(site);
    // Gives the full count even when the list below is cut: with 1200 documents it says 1200,
    // lists the first 1000, and the last line says 200 are not listed.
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
    return page + pageTail(site);
}

}  // namespace osmerin::docsite
