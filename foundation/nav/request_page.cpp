/*
 * Renders first page, requested page and page size as text, without currentPageIndex.
 */
#include "foundation/nav/request_page.h"

namespace kx {

QString RequestPage::toString() const {
    return QStringLiteral("首页[%1],请求页[%2],请求数量[%3].")
        .arg(firstPageIndex)
        .arg(requestPageIndex)
        .arg(pageSize);
}

}  // namespace kx
