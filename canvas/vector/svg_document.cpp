/*
 * Builds the element tree in one pass over the XML stream, with a stack of open elements that
 * tells each new node its parent. Nodes link to each other by index into one vector, and a parent
 * is stored before its children, so indices follow document order. Text inside style elements is
 * gathered apart from the tree. A read that returns false may leave part of a tree behind, so the
 * nodes are only for use after it returns true.
 */
#include "canvas/vector/svg_document.h"

#include <QXmlStreamReader>

#include "foundation/startup/program_end.h"

namespace kx {

namespace {

const QString kSvgNamespace = QStringLiteral("http://www.w3.org/2000/svg");
const QString kXlinkNamespace = QStringLiteral("http://www.w3.org/1999/xlink");

}  // namespace

bool SvgDocument::read(QStringView svgText) {
    nodes.clear();
    ids.clear();
    styleText.clear();
    error.clear();
    if (svgText.size() > kMaxTextSize) {
        error = QStringLiteral("The SVG file is too large.");
        return false;
    }
    QXmlStreamReader xml(svgText.toString());
    // Internal entities may expand only a little; external ones are never fetched by the reader.
    xml.setEntityExpansionLimit(4096);
    std::vector<int> stack;  // open kept elements; -1 for a skipped subtree
    // Counts the -1 entries on the stack. Everything below a dropped element is dropped too, even
    // in the SVG namespace: a g inside a foreign element inside the root gives the stack 0, -1, -1
    // and a count of 2.
    int skipped = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
            case QXmlStreamReader::StartElement: {
                ProgramEnd::checkStop();
                // Skipped elements count towards the depth as well, since they also take a place
                // on the stack.
                if (int(stack.size()) >= kMaxDepth) {
                    error = QStringLiteral("The SVG file is nested too deeply.");
                    return false;
                }
                const QStringView ns = xml.namespaceUri();
                if (skipped > 0 || (!ns.isEmpty() && ns != kSvgNamespace) ||
                    (stack.empty() && xml.name() != u"svg")) {
                    // An empty stack means this is the root, which cannot be skipped: a foreign
                    // namespace or another name ends the read.
                    if (stack.empty()) {
                        error = QStringLiteral("The file is no SVG document.");
                        return false;
                    }
                    ++skipped;
                    stack.push_back(-1);
                    break;
                }
                SvgNode node;
                node.tag = xml.name().toString();
                // Attributes are keyed by local name, so xlink:href is found under href. Those of
                // foreign namespaces are left out.
                for (const QXmlStreamAttribute& a : xml.attributes()) {
                    const QStringView ans = a.namespaceUri();
                    if (ans.isEmpty() || ans == kSvgNamespace || ans == kXlinkNamespace)
                        node.attributes.insert(a.name().toString(), a.value().toString());
                }
                node.parent = stack.empty() ? -1 : stack.back();
                // The position the node takes once it is pushed below. The id table and the
                // parent's child list both rely on it.
                const int index = int(nodes.size());
                if (const auto id = node.attributes.constFind(QStringLiteral("id"));
                    id != node.attributes.cend() && !ids.contains(*id))
                    ids.insert(*id, index);
                nodes.push_back(std::move(node));
                if (!stack.empty()) nodes[size_t(stack.back())].children.push_back(index);
                stack.push_back(index);
                break;
            }
            case QXmlStreamReader::EndElement:
                if (!stack.empty()) {
                    if (stack.back() < 0) --skipped;
                    stack.pop_back();
                }
                break;
            case QXmlStreamReader::Characters: {
                if (stack.empty() || stack.back() < 0) break;
                SvgNode& parent = nodes[size_t(stack.back())];
                if (parent.tag == u"style") {
                    styleText += xml.text();
                    // Keeps the end of one piece of style text from running into the start of the
                    // next.
                    styleText += u'\n';
                    break;
                }
                // Whitespace matters only between the runs of a text.
                if (xml.isWhitespace() && parent.tag != u"text" && parent.tag != u"tspan" &&
                    parent.tag != u"textPath")
                    break;
                SvgNode text;
                text.text = xml.text().toString();
                text.parent = stack.back();
                const int index = int(nodes.size());
                nodes.push_back(std::move(text));
                // The parent is looked up again by index because the push_back above may have
                // moved the nodes, which leaves the earlier reference dangling.
                nodes[size_t(stack.back())].children.push_back(index);
                break;
            }
            default:
                break;
        }
    }
    // The loop also ends on malformed XML, so reaching the end does not by itself mean that the
    // text was read whole.
    if (xml.hasError()) {
        error = QStringLiteral("The SVG file cannot be read: %1 (line %2).")
                    .arg(xml.errorString())
                    .arg(xml.lineNumber());
        return false;
    }
    if (nodes.empty()) {
        error = QStringLiteral("The file is no SVG document.");
        return false;
    }
    return true;
}

}  // namespace kx
