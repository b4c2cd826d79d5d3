#pragma once

#include <QHash>
#include <QString>
#include <QStringView>
#include <vector>

namespace kx {

// An SVG file read into a plain element tree, so that references (use, style sheets) can point
// forwards. Only elements in the SVG namespace (or none) are kept; foreign markup is dropped.
struct SvgNode {
    QString tag;  // empty for a text node
    QHash<QString, QString> attributes;
    QString text;
    std::vector<int> children;
    int parent = -1;  // for style sheet selectors that look up the tree
};

class SvgDocument {
public:
    // Limits for untrusted files: size of the text, depth of nesting.
    static constexpr qsizetype kMaxTextSize = 64 * 1024 * 1024;
    static constexpr int kMaxDepth = 256;

    // False with `error` set when the text is no readable SVG document.
    bool read(QStringView svgText);

    std::vector<SvgNode> nodes;  // nodes[0] is the root <svg> element
    QHash<QString, int> ids;     // first element of each id
    QString styleText;           // every <style> element's text, in document order
    QString error;
};

}  // namespace kx
