/*
 * Builds the Chinese line shown for a failed search, from the cause when no page could be had or
 * read, and from the status when an error page came.
 */
#include "window/failure_line.h"

namespace osmerin {

QString failureLine(FetchCause cause, const std::string& host) {
    const QString site = QString::fromStdString(host);
    switch (cause) {
        case FetchCause::hostNotFound:
            return QStringLiteral("检索失败：找不到文献站 %1（无法解析主机名）").arg(site);
        case FetchCause::refused:
            return QStringLiteral("检索失败：无法连接文献站 %1（连接被拒绝）").arg(site);
        case FetchCause::broken:
            return QStringLiteral("检索失败：与文献站 %1 的连接中断").arg(site);
        case FetchCause::timedOut:
            return QStringLiteral("检索失败：文献站 %1 没有及时回应（超时）").arg(site);
        case FetchCause::tooLarge:
            return QStringLiteral("检索失败：文献站 %1 返回的页面过大").arg(site);
        // Leaves the switch for the general line below, which also serves a value outside the
        // enumerators.
        case FetchCause::other:
            break;
    }
    return QStringLiteral("检索失败：文献站 %1 的回应无法读取").arg(site);
}

QString failureLine(long status, const std::string& host) {
    return QStringLiteral("检索失败：文献站 %1 回答 %2")
        .arg(QString::fromStdString(host))
        .arg(status);
}

}  // namespace osmerin
