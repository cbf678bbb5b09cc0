/*
 * Makes the site's home and result pages from fixed library facts, then weighs or times them.
 * libraryResultPage fills a slice with invented documents, renders it and encodes it as GB2312;
 * BM_result_page times that whole path, the filling included, while printPageWeights takes the
 * size of what it returns.
 */
#include "bench/page_weight.h"

#include <benchmark/benchmark.h>

#include "bench/report.h"
#include "docsite/text/encodings.h"
#include "docsite/web/pages.h"
#include "docsite/web/stylesheet.h"

namespace osmerin::bench {
namespace {

// Constant figures keep the weights comparable from run to run.
docsite::SiteFacts libraryFacts() {
    docsite::SiteFacts site;
    site.folder = "标准文件";
    site.documents = 12'000;
    site.skipped = 31;
    site.pages = {.read = 11'800, .readable = 11'800};
    site.unread = 12;
    return site;
}

void BM_result_page(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(libraryResultPage(static_cast<int>(state.range(0))));
}

}  // namespace

std::string libraryResultPage(int entries) {
    using By = docsite::ListedDocument::FoundBy;
    using Status = docsite::EditionStatus;
    const char* const titles[] = {"标准化工作导则 第1部分：标准化文件的结构和起草规则",
                                  "金属材料 拉伸试验 第1部分：室温试验方法", "建筑设计防火规范",
                                  "食品安全国家标准 食品添加剂使用标准"};
    const Status statuses[] = {Status::current, Status::replaced, Status::withdrawn,
                               Status::upcoming};
    docsite::ResultSlice slice;
    slice.words = {"防火"};
    slice.shown.reserve(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        // For i = 19 this gives GB/T 1019.5-2015: 1000 + 19, 19 % 7 = 5, and 10 + 19 % 14 = 15.
        const std::string number = "GB/T " + std::to_string(1000 + i) + "." +
                                   std::to_string(i % 7) + "-20" + std::to_string(10 + i % 14);
        // Most found by number, one in ten by title and one in twenty by text.
        const By by = i % 20 == 19 ? By::text : i % 10 == 9 ? By::title : By::number;
        // The reference stays good for the lines below, as nothing is added to the vector again in
        // this turn.
        docsite::ListedDocument& shown = slice.shown.emplace_back(docsite::ListedDocument{
            .docID = std::to_string(4'000'000'000'000'000'000ULL + static_cast<unsigned>(i)),
            .number = number,
            .title = titles[i % 4],
            .bytes = 1'048'576u + static_cast<unsigned>(i) * 1'024u,
            .modified = 1'700'000'000 + i * 86'400,
            .foundBy = by,
            .status = statuses[i % 4],
            .path = "国家标准/GB-T/" + number + " " + titles[i % 4] + ".pdf"});
        // Four characters from the start, the length of the "GB/T" searched for.
        if (by == By::number) shown.marked = docsite::Match{0, 4};
        if (by == By::text) {
            // The bytes \x01 and \x02 enclose the marked words. A hex escape swallows hex digits
            // that follow it, so marked text starting with a digit or a to f would need the
            // literal split.
            shown.passage = "…锅炉给水的\x01溶解氧\x02应低于限值，并按本部分的规定测定…";
            shown.passagePage = 12;
        }
    }
    slice.total = slice.shown.size();
    slice.byTitle = slice.total / 10;
    return encodeGB2312(docsite::resultPage(slice, "GB/T", libraryFacts()));
}

void printPageWeights() {
    // The stylesheet counts at its plain size; only the page is encoded.
    const double home = static_cast<double>(encodeGB2312(docsite::homePage(libraryFacts())).size() +
                                            docsite::stylesheet().size());
    printRatio("the home page with its stylesheet, KB", home / 1024, 30);
    printRatio("a result page of 20 documents, KB", libraryResultPage(20).size() / 1024.0, 60);
}

// Registered as BM_result_page/1000, the name main looks up for its row.
BENCHMARK(BM_result_page)
    ->Arg(1'000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

}  // namespace osmerin::bench
