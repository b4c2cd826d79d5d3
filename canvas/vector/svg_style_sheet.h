#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace kx {

class SvgDocument;

// The CSS of SVG files: rules whose selectors are type, class, id, universal and attribute selectors,
// compound or joined by descendant and child combinators, comma-separated. Rules with sibling
// combinators or pseudo-classes are ignored.
class SvgStyleSheet {
public:
    struct Declaration {
        QString name;
        QString value;
        bool important = false;
    };
    using Declarations = std::vector<Declaration>;

    // Selectors longer than this are ignored rather than matched.
    static constexpr int kMaxCompounds = 32;

    void parse(const QString& text);
    // Declarations of the rules matching the element at `index`, weakest first (by specificity, then
    // order); !important ones are not moved, the caller ranks them.
    Declarations matching(const SvgDocument& document, int index) const;

    static Declarations parseDeclarations(QStringView text);

private:
    struct AttributeTest {
        QString name;
        QChar op;  // 0 for presence; '=', '~', '|', '^', '$', '*'
        QString value;
    };
    struct Compound {
        QString tag;  // empty for any
        QString id;
        QStringList classes;
        std::vector<AttributeTest> attributes;
        bool child = false;  // joined to the compound before it by '>' rather than by a descendant space
    };
    struct Rule {
        std::vector<Compound> compounds;  // leftmost first
        int specificity = 0;
        Declarations declarations;
        int order = 0;
    };
    static bool parseSelector(QStringView text, Rule& out);

    std::vector<Rule> rules_;
};

}  // namespace kx
