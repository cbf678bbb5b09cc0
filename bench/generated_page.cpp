/*
 * Builds a slice of made-up standards, has the document site's own code render it as a result
 * page, and returns that page in GB2312.
 */
#include "bench/generated_page.h"

#include "docsite/library/catalogue.h"
#include "docsite/text/encodings.h"
#include "docsite/web/pages.h"

namespace osmerin::bench {

std::string generatedPage(int entries) {
    docsite::ResultSlice slice;
    slice.shown.reserve(entries);
    const char* const titles[] = {"标准化工作导则 第1部分：标准化文件的结构和起草规则",
                                  "金属材料 拉伸试验 第1部分：室温试验方法", "建筑结构荷载规范",
                                  "食品安全国家标准 食品添加剂使用标准"};
    for (int i = 0; i < entries; ++i) {
        // Values follow from i alone, so equal counts give equal slices: i = 15 gives docID 10016,
        // number GB/T 1015.1-2011 and the fourth title.
        slice.shown.push_back({.docID = std::to_string(10001 + i),
                               .number = "GB/T " + std::to_string(1000 + i) + "." +
                                         std::to_string(i % 7) + "-20" +
                                         std::to_string(10 + i % 14),
                               .title = titles[i % 4],
                               .sample = true});
    }
    slice.total = slice.shown.size();
    docsite::SiteFacts samples;
    samples.documents = slice.total;
    return encodeGB2312(docsite::resultPage(slice, "GB/T", samples));
}

}  // namespace osmerin::bench
