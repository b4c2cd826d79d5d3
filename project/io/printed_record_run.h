#pragma once

#include <QList>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "project/bean/bean_json.h"
#include "project/bean/element_bean.h"

namespace kx {

// A run of records printed as a save prints them, each escaped as the project file holds it, in one
// piece of text reused from run to run: a record printed costs no allocation of its own. The save
// writes these texts; a restore compares them with the file.
struct PrintedRecordRun {
    std::string text;
    std::vector<std::size_t> ends;

    // Prints records [first, last). Stops at a record whose print throws, and answers what it threw;
    // the records before it are printed.
    std::exception_ptr print(const QList<ElementBean>& records, qsizetype first, qsizetype last) {
        thread_local std::string printed;
        text.clear();
        ends.clear();
        for (qsizetype i = first; i < last; ++i) {
            printed.clear();
            try {
                records[i].printJson(printed, 1);
            } catch (...) {
                return std::current_exception();
            }
            BeanJson::appendStringBody(text, printed);
            ends.push_back(text.size());
        }
        return nullptr;
    }
    // The escaped text of the run's record `i`, which print() printed.
    std::string_view at(std::size_t i) const {
        const std::size_t from = i == 0 ? 0 : ends[i - 1];
        return std::string_view(text).substr(from, ends[i] - from);
    }
};

}  // namespace kx
