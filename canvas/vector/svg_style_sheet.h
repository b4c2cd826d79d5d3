#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace kx {

struct SvgNode;

// The simple CSS of SVG files: rules with type, class, id and universal selectors (alone or compound,
// comma-separated). Rules with combinators, pseudo-classes or attribute selectors are ignored.
class SvgStyleSheet {
public:
    using Declarations = std::vector<std::pair<QString, QString>>;

    void parse(const QString& text);
    // Declarations of the matching rules, weakest first (by specificity, then order).
    Declarations matching(const SvgNode& node) const;

    static Declarations parseDeclarations(QStringView text);

private:
    struct Selector {
        QString tag;  // empty for any
        QString id;
        QStringList classes;
        int specificity = 0;
    };
    struct Rule {
        Selector selector;
        Declarations declarations;
        int order = 0;
    };
    static bool parseSelector(QStringView text, Selector& out);

    std::vector<Rule> rules_;
};

}  // namespace kx
