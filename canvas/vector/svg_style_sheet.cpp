#include "canvas/vector/svg_style_sheet.h"

#include <algorithm>

#include "canvas/vector/svg_document.h"

namespace kx {

namespace {

QString stripComments(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'/' && i + 1 < text.size() && text[i + 1] == u'*') {
            const qsizetype end = text.indexOf(u"*/", i + 2);
            if (end < 0) break;
            i = end + 2;
            continue;
        }
        out += text[i++];
    }
    return out;
}

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'-' || c == u'_';
}

}  // namespace

SvgStyleSheet::Declarations SvgStyleSheet::parseDeclarations(QStringView text) {
    Declarations out;
    for (QStringView part : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = part.indexOf(u':');
        if (colon <= 0) continue;
        QString name = part.first(colon).trimmed().toString().toLower();
        QStringView value = part.sliced(colon + 1).trimmed();
        if (value.endsWith(u"!important", Qt::CaseInsensitive)) value = value.chopped(10).trimmed();
        if (name.isEmpty() || value.isEmpty()) continue;
        out.emplace_back(std::move(name), value.toString());
    }
    return out;
}

bool SvgStyleSheet::parseSelector(QStringView text, Selector& out) {
    text = text.trimmed();
    if (text.isEmpty()) return false;
    qsizetype i = 0;
    auto readName = [&]() {
        const qsizetype start = i;
        while (i < text.size() && isNameChar(text[i])) ++i;
        return text.sliced(start, i - start).toString();
    };
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'*') {
            ++i;
        } else if (c == u'.') {
            ++i;
            const QString name = readName();
            if (name.isEmpty()) return false;
            out.classes << name;
            out.specificity += 100;
        } else if (c == u'#') {
            ++i;
            const QString name = readName();
            if (name.isEmpty()) return false;
            out.id = name;
            out.specificity += 10000;
        } else if (isNameChar(c) && i == 0) {
            out.tag = readName();
            out.specificity += 1;
        } else {
            return false;  // combinators, pseudo-classes, attribute selectors
        }
    }
    return true;
}

void SvgStyleSheet::parse(const QString& rawText) {
    const QString text = stripComments(rawText);
    qsizetype i = 0;
    int order = int(rules_.size());
    while (i < text.size()) {
        const qsizetype open = text.indexOf(u'{', i);
        if (open < 0) break;
        QStringView prelude = QStringView(text).sliced(i, open - i).trimmed();
        // Find the matching close brace, so nested at-rule blocks are passed over whole.
        int depth = 1;
        qsizetype close = open + 1;
        while (close < text.size() && depth > 0) {
            if (text[close] == u'{') ++depth;
            if (text[close] == u'}') --depth;
            ++close;
        }
        const QStringView body = QStringView(text).sliced(open + 1, std::max<qsizetype>(0, close - open - 2));
        i = close;
        if (prelude.startsWith(u'@')) continue;
        const Declarations declarations = parseDeclarations(body);
        for (QStringView selectorText : prelude.split(u',')) {
            Selector selector;
            if (!parseSelector(selectorText, selector)) continue;
            rules_.push_back({std::move(selector), declarations, order++});
        }
    }
    std::stable_sort(rules_.begin(), rules_.end(), [](const Rule& a, const Rule& b) {
        return a.selector.specificity != b.selector.specificity
                   ? a.selector.specificity < b.selector.specificity
                   : a.order < b.order;
    });
}

SvgStyleSheet::Declarations SvgStyleSheet::matching(const SvgNode& node) const {
    Declarations out;
    if (rules_.empty()) return out;
    const QString id = node.attributes.value(QStringLiteral("id"));
    const QStringList classes =
        node.attributes.value(QStringLiteral("class")).simplified().split(u' ', Qt::SkipEmptyParts);
    for (const Rule& rule : rules_) {
        const Selector& s = rule.selector;
        if (!s.tag.isEmpty() && s.tag != node.tag) continue;
        if (!s.id.isEmpty() && s.id != id) continue;
        bool all = true;
        for (const QString& c : s.classes)
            if (!classes.contains(c)) {
                all = false;
                break;
            }
        if (!all) continue;
        out.insert(out.end(), rule.declarations.begin(), rule.declarations.end());
    }
    return out;
}

}  // namespace kx
