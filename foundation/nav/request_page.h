#pragma once

#include <QString>

namespace kx {

// Paging state of a list that loads page by page; pages count from 1.
class RequestPage {
public:
    static constexpr int firstPageIndex = 1;

    int currentPageIndex = firstPageIndex;
    int requestPageIndex = firstPageIndex;
    int pageSize = 20;

    void pageRefresh() {
        currentPageIndex = firstPageIndex;
        requestPageIndex = firstPageIndex;
    }
    void pageLoadMore() { requestPageIndex = currentPageIndex + 1; }
    void pageLoadEnd() { currentPageIndex = requestPageIndex; }
    bool isFirstPage() const { return requestPageIndex < 2; }

    QString toString() const;
};

}  // namespace kx
