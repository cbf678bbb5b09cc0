// A folder of 100,000 empty files named as offices name them, 1,000 to a
// folder: made once, on first use, and removed when the bench ends. Each
// title ends with a subject and a kind (钢结构设计规范): 4,000 titles, each
// subject in 2,500 of them; 标准 is in half.
#pragma once

#include <filesystem>

namespace osmerin::bench {

constexpr int libraryFiles = 100'000;

inline constexpr const char* subjects[] = {
    "钢结构",   "混凝土",   "给水排水", "建筑防火", "电气安装", "暖通空调", "城市道路", "公路桥梁",
    "铁路隧道", "港口工程", "水利水电", "燃气管道", "供热系统", "通风除尘", "照明设计", "电梯安装",
    "幕墙玻璃", "地基基础", "砌体结构", "木结构",   "抗震鉴定", "节能评价", "绿色建筑", "智能建筑",
    "消防给水", "防雷接地", "人防工程", "市政管网", "园林绿化", "环境保护", "安全生产", "职业卫生",
    "化工设备", "压力容器", "锅炉房",   "起重机械", "焊接工艺", "无损检测", "计量器具", "信息安全"};
inline constexpr const char* kinds[] = {"设计规范", "施工规范", "验收规范", "技术规程", "检测方法",
                                        "试验方法", "术语",     "图形符号", "评价规则", "运行维护",
                                        "安全要求", "质量控制", "材料要求", "计算方法", "管理规程",
                                        "监测技术", "加固技术", "防腐技术", "节能技术", "通用要求",
                                        "分类",     "编码",     "标志",     "标识",     "指南"};

const std::filesystem::path& libraryFolder();

}  // namespace osmerin::bench
