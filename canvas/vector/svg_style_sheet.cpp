/*
 * Parses a subset of CSS into a list of rules and finds the declarations that apply to a document
 * node. Parsing strips comments, cuts the text into blocks, and turns each accepted selector into
 * a rule with a specificity and an order number, then sorts the whole list from weakest to
 * strongest. Matching walks that sorted list, so its result comes out weakest first and relies on
 * the sort having been done.
 */
#include "canvas/vector/svg_style_sheet.h"

#include <algorithm>

#include "canvas/vector/svg_document.h"

namespace kx {

namespace {

// An unterminated comment swallows the rest of the text, and what came before it is kept.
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

bool isQuote(QChar c) {
    return c == u'"' || c == u'\'';
}

}  // namespace

// Splits on semicolons, then on the first colon, so a value may hold further colons. Names are
// lowered and values keep their case. Repeated names all stay, in source order.
SvgStyleSheet::Declarations SvgStyleSheet::parseDeclarations(QStringView text) {
    Declarations out;
    for (QStringView part : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = part.indexOf(u':');
        if (colon <= 0) continue;
        QString name = part.first(colon).trimmed().toString().toLower();
        QStringView value = part.sliced(colon + 1).trimmed();
        bool important = false;
        // Cuts the 9 letters of the word, then looks for the mark, so "red !important" and "red !
        // important" both give "red" with the flag set. Without the mark the value is left whole.
        if (value.endsWith(u"important", Qt::CaseInsensitive)) {
            const QStringView head = value.chopped(9).trimmed();
            if (head.endsWith(u'!')) {
                important = true;
                value = head.chopped(1).trimmed();
            }
        }
        if (name.isEmpty() || value.isEmpty()) continue;
        out.push_back({std::move(name), value.toString(), important});
    }
    return out;
}

// Reads the selector left to right into compounds, the last being the one for the node itself.
// Weights of 10000, 100 and 1 keep ids, classes with attributes, and tags apart while each count
// stays below 100: "#a.b rect" scores 10101. On false, out may be half filled and must be dropped.
bool SvgStyleSheet::parseSelector(QStringView text, Rule& out) {
    text = text.trimmed();
    if (text.isEmpty()) return false;
    qsizetype i = 0;
    auto readName = [&]() {
        const qsizetype start = i;
        while (i < text.size() && isNameChar(text[i])) ++i;
        return text.sliced(start, i - start).toString();
    };
    Compound current;
    bool inCompound = false;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c.isSpace() || c == u'>') {
            if (!inCompound) return false;  // a leading or doubled combinator
            out.compounds.push_back(std::move(current));
            current = Compound();
            inCompound = false;
            // Spaces and ">" are taken as one combinator, so "a > b" and "a>b" read alike. The
            // child mark goes on the compound to the right and describes its link to the left one.
            while (i < text.size() && (text[i].isSpace() || text[i] == u'>')) {
                if (text[i] == u'>') {
                    if (current.child) return false;
                    current.child = true;
                }
                ++i;
            }
            continue;
        }
        // Leaves the tag empty, which matches any element, and adds no specificity.
        if (c == u'*' && !inCompound) {
            ++i;
        } else if (c == u'.' || c == u'#') {
            ++i;
            const QString name = readName();
            if (name.isEmpty()) return false;
            if (c == u'.') {
                current.classes << name;
                out.specificity += 100;
            } else {
                current.id = name;
                out.specificity += 10000;
            }
        } else if (c == u'[') {
            ++i;
            // Looks for the closing bracket outside quotes, so the one inside [a="x]"] does not
            // end the test. A quote is closed only by the same character that opened it.
            qsizetype close = i;
            QChar quote;
            while (close < text.size() && (!quote.isNull() || text[close] != u']')) {
                if (quote.isNull() && isQuote(text[close]))
                    quote = text[close];
                else if (text[close] == quote)
                    quote = QChar();
                ++close;
            }
            if (close >= text.size()) return false;
            const QStringView inner = text.sliced(i, close - i).trimmed();
            i = close + 1;
            qsizetype k = 0;
            while (k < inner.size() && isNameChar(inner[k])) ++k;
            AttributeTest test{inner.first(k).toString(), QChar(), QString()};
            if (test.name.isEmpty()) return false;
            QStringView rest = inner.sliced(k).trimmed();
            // With nothing after the name the operator stays null, which asks only that the
            // attribute be present.
            if (!rest.isEmpty()) {
                if (rest.startsWith(u'=')) {
                    test.op = u'=';
                    rest = rest.sliced(1);
                } else if (rest.size() >= 2 && rest[1] == u'=' && QStringView(u"~|^$*").contains(rest[0])) {
                    // Two-character operators are stored by their first character, so "~=" becomes
                    // "~" for attributeMatches to switch on.
                    test.op = rest[0];
                    rest = rest.sliced(2);
                } else {
                    return false;
                }
                rest = rest.trimmed();
                if (rest.size() >= 2 && isQuote(rest.front()) && rest.back() == rest.front())
                    rest = rest.sliced(1, rest.size() - 2);
                else if (rest.isEmpty() || !std::all_of(rest.begin(), rest.end(), isNameChar))
                    return false;  // also case flags, which are not supported
                test.value = rest.toString();
            }
            current.attributes.push_back(std::move(test));
            out.specificity += 100;
        } else if (isNameChar(c) && !inCompound) {
            current.tag = readName();
            out.specificity += 1;
        } else {
            return false;  // sibling combinators, pseudo-classes
        }
        inCompound = true;
    }
    // The text was trimmed, so an unfinished compound here means the selector ended in ">".
    if (!inCompound) return false;
    out.compounds.push_back(std::move(current));
    return int(out.compounds.size()) <= kMaxCompounds;
}

// Can be called for several sheets in turn. Order numbers continue from the rules already held, so
// a later sheet wins over an earlier one at equal specificity.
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
        // The length leaves out both braces. It would be -1 for an opening brace at the very end
        // of the text, hence the lower bound of 0.
        const QStringView body = QStringView(text).sliced(open + 1, std::max<qsizetype>(0, close - open - 2));
        i = close;
        if (prelude.startsWith(u'@')) continue;
        const Declarations declarations = parseDeclarations(body);
        // Each selector of a comma list becomes a rule with its own specificity and a copy of the
        // declarations. A refused selector is skipped and the others remain.
        for (QStringView selectorText : prelude.split(u',')) {
            Rule rule;
            if (!parseSelector(selectorText, rule)) continue;
            rule.declarations = declarations;
            rule.order = order++;
            rules_.push_back(std::move(rule));
        }
    }
    // Sorts ascending, so stronger rules come later. The important flag plays no part in this
    // order and just travels with the declaration.
    std::stable_sort(rules_.begin(), rules_.end(), [](const Rule& a, const Rule& b) {
        return a.specificity != b.specificity ? a.specificity < b.specificity : a.order < b.order;
    });
}

namespace {

// A missing attribute fails every operator. An empty value is refused for the word, prefix, suffix
// and substring tests, since every string starts with, ends with and contains the empty one.
bool attributeMatches(const SvgNode& node, const QString& name, QChar op, const QString& value) {
    const auto it = node.attributes.constFind(name);
    if (it == node.attributes.cend()) return false;
    const QString& actual = *it;
    switch (op.unicode()) {
        case 0:
            return true;
        case u'=':
            return actual == value;
        // simplified turns runs of whitespace into single spaces, so splitting on one space gives
        // whole words.
        case u'~':
            return !value.isEmpty() && actual.simplified().split(u' ').contains(value);
        // The value "en" matches "en" and "en-US" but not "eng".
        case u'|':
            return actual == value || actual.startsWith(value + u'-');
        case u'^':
            return !value.isEmpty() && actual.startsWith(value);
        case u'$':
            return !value.isEmpty() && actual.endsWith(value);
        default:
            return !value.isEmpty() && actual.contains(value);
    }
}

}  // namespace

// Expects index to be a valid position in document.nodes, and parent links that end in a negative
// number. Returns the declarations of all matching rules, weakest first and with duplicates kept,
// so a reader that lets later entries replace earlier ones gets the right order.
SvgStyleSheet::Declarations SvgStyleSheet::matching(const SvgDocument& document, int index) const {
    Declarations out;
    if (rules_.empty()) return out;
    // Tests one compound against one node without looking at ancestors. An empty tag, id or list
    // sets no condition, and names are compared case-sensitively.
    auto matches = [&](const Compound& c, const SvgNode& node) {
        if (!c.tag.isEmpty() && c.tag != node.tag) return false;
        if (!c.id.isEmpty() && c.id != node.attributes.value(QStringLiteral("id"))) return false;
        if (!c.classes.isEmpty()) {
            const QStringList classes =
                node.attributes.value(QStringLiteral("class")).simplified().split(u' ', Qt::SkipEmptyParts);
            for (const QString& name : c.classes)
                if (!classes.contains(name)) return false;
        }
        for (const AttributeTest& t : c.attributes)
            if (!attributeMatches(node, t.name, t.op, t.value)) return false;
        return true;
    };
    const SvgNode& node = document.nodes[size_t(index)];
    std::vector<int> ancestors;  // nearest first, gathered for the first rule that needs them
    bool haveAncestors = false;
    // matched[i]: the compounds so far match with the last of them on ancestors[i];
    // above[i]: they match on ancestors[i] or on one further up. One pass per compound keeps a long
    // selector on a deep tree linear instead of trying every choice of ancestors.
    std::vector<char> matched;
    std::vector<char> above;
    for (const Rule& rule : rules_) {
        const size_t n = rule.compounds.size();
        // The node's own compound goes first because it rejects a rule without any ancestor work.
        // parseSelector stores at least one compound, so n - 1 is valid.
        if (!matches(rule.compounds[n - 1], node)) continue;
        if (n > 1) {
            if (!haveAncestors) {
                for (int p = node.parent; p >= 0; p = document.nodes[size_t(p)].parent)
                    ancestors.push_back(p);
                haveAncestors = true;
            }
            const size_t m = ancestors.size();
            // The extra slot stays 0, so the topmost ancestor can read position i + 1 and find no
            // match above it.
            matched.assign(m + 1, 0);
            above.assign(m + 1, 0);
            for (size_t j = 0; j + 1 < n; ++j) {
                const Compound& c = rule.compounds[j];
                std::vector<char> nextMatched(m + 1, 0);
                std::vector<char> nextAbove(m + 1, 0);
                // Runs from the root end towards the node, because nextAbove[i] builds on
                // nextAbove[i + 1].
                for (size_t i = m; i-- > 0;) {
                    // The first compound has nothing to its left. For the others, a child link
                    // needs the previous compound on the direct parent, i + 1, and a descendant
                    // link accepts it there or higher.
                    const bool left = j == 0 || (c.child ? matched[i + 1] : above[i + 1]);
                    nextMatched[i] = left && matches(c, document.nodes[size_t(ancestors[i])]);
                    nextAbove[i] = nextMatched[i] || nextAbove[i + 1];
                }
                matched.swap(nextMatched);
                above.swap(nextAbove);
            }
            // Applies the node's own link. For a rect in g in g in svg, "svg > g rect" ends with
            // matched 0,1,0,0 and above 1,1,0,0: the rule applies through above[0], while "svg > g
            // > rect" reads matched[0] and fails.
            if (!(rule.compounds[n - 1].child ? matched[0] : above[0])) continue;
        }
        out.insert(out.end(), rule.declarations.begin(), rule.declarations.end());
    }
    return out;
}

}  // namespace kx
