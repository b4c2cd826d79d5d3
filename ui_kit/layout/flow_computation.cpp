/*
 * Computes a wrapping flow in one pass from top to bottom. It first settles a reference width W,
 * then measures each child under its constraints, breaks the children into lines, derives the
 * content height and from it the reference height H, and last assigns offsets. Each stage reads
 * what the earlier ones wrote into the result, so their order matters. Stacked children are
 * measured but stay out of the lines, and get their offsets at the end.
 */
#include "ui_kit/layout/flow_computation.h"

#include <algorithm>
#include <cmath>

#include "foundation/version/version_matcher.h"

namespace kx {

namespace {

// Picks the length to lay out against, for either axis: a tight parent wins, then the flow's own
// finite maximum, then the parent's. With a parent maximum of 400, no size type, last content of
// 180 and padding of 20, the result is 200. It can be infinite, so callers test it before using
// it.
double refMax(bool parentTight, double parentMax, double selfMax, bool typeSet, double last, double pad,
              double unboundedSize) {
    if (parentTight) return parentMax;
    if (std::isfinite(selfMax)) return selfMax;
    if (std::isfinite(parentMax)) return typeSet || last <= 0 ? parentMax : last + pad;
    return last > 0 ? last + pad : unboundedSize;
}

bool equalWidthFor(int count, const std::optional<QString>& range) {
    try {
        return VersionMatcher::matches(count, range);
    } catch (...) {
        // A range that does not parse leaves children at their own widths.
        return false;
    }
}

}  // namespace

FlowResult computeFlow(const FlowSettings& s, const std::vector<FlowChild>& children,
                       const BoxConstraints& parent, double lastContentWidth) {
    FlowResult out;
    const int n = int(children.size());
    // A line limit of zero or less would leave no room at all; it counts as no limit.
    const int limit = s.lineMaxChildCount && *s.lineMaxChildCount > 0 ? std::min(*s.lineMaxChildCount, n) : n;
    const double P = s.padding.left() + s.padding.right();
    const double V = s.padding.top() + s.padding.bottom();
    const double g = s.childHorizontalGap.value_or(s.childGap);
    const double v = s.childVerticalGap.value_or(s.childGap);
    const auto& self = s.selfConstraints;

    const QSizeF unbounded = self.constrainSize(parent, QSizeF(kInfinity, kInfinity), s.padding);
    const double W = refMax(parent.hasTightWidth(), parent.maxWidth, self.maxWidth,
                            self.widthType.has_value(), lastContentWidth, P, unbounded.width());

    // Measuring.
    const bool equal = limit > 0 && equalWidthFor(n, s.equalWidthRange);
    for (const FlowChild& child : children) {
        BoxConstraints c = child.data.constraints.value_or(s.childConstraints.value_or(BoxConstraints{}));
        std::optional<double> weight = child.data.weight;
        if (!weight && equal) weight = 1.0 / limit;
        if (std::isfinite(W) && weight) {
            const double gaps = g * (limit - child.data.excludeGapCount - 1);
            // With W 320, padding 20, gap 10 and four children to a line, the gaps take 30 and
            // each child gets (320 - 20 - 30 - 0.5) / 4 = 67.375. Four of them with their gaps
            // need 299.5 of the 300 available, so the half unit keeps rounding from pushing the
            // last one onto a new line.
            const double width = std::max(0.0, (W - P - gaps - 0.5) * *weight);
            // A weight fixes the width only. The height bounds stay, with the minimum held at or
            // below the maximum.
            c = BoxConstraints{width, width, std::min(c.minHeight, c.maxHeight), c.maxHeight};
        }
        out.constraints.push_back(c);
        out.sizes.push_back(c.constrain(child.measure ? child.measure(c) : QSizeF()));
    }

    // Building the lines. A child fits when it and the gap before it fit, so no line runs into
    // the right padding.
    std::vector<int> current;
    std::vector<int> stacked;
    double remaining = kInfinity;
    // Closes the line in progress and restores the full width. An empty line is not stored, so
    // calling this at the start, after a full line and again at the end is harmless.
    const auto newLine = [&] {
        if (!current.empty()) out.lines.push_back(current);
        current.clear();
        remaining = std::isfinite(W) ? W - P : kInfinity;
    };
    newLine();
    for (int i = 0; i < n; ++i) {
        if (children[i].data.stack) {
            stacked.push_back(i);
            continue;
        }
        const double w = out.sizes[i].width();
        if (std::isfinite(remaining)) {
            // In 300 of space with gap 10, children 140 wide leave 160, then 10, so the third
            // wraps. A child wider than the whole line still goes in when the line is empty, which
            // keeps every line non-empty.
            if (!current.empty() && remaining < w + g) newLine();
            remaining -= current.empty() ? w : w + g;
        }
        current.push_back(i);
        if (int(current.size()) >= limit) newLine();
    }
    newLine();

    double contentHeight = 0;
    std::vector<double> lineHeights;
    for (const auto& line : out.lines) {
        double h = 0;
        for (int i : line) h = std::max(h, out.sizes[i].height());
        lineHeights.push_back(h);
        contentHeight += h;
    }
    if (lineHeights.size() > 1) contentHeight += v * double(lineHeights.size() - 1);

    const double H = refMax(parent.hasTightHeight(), parent.maxHeight, self.maxHeight,
                            self.heightType.has_value(), contentHeight, V, unbounded.height());
    double top = s.padding.top();
    // Without a finite height there is no free space to share out, and the lines start at the top
    // padding.
    if (std::isfinite(H)) {
        if (s.mainAxisAlignment == FlowMainAxisAlignment::center)
            top = (H - contentHeight) / 2 + s.padding.top() - s.padding.bottom();
        else if (s.mainAxisAlignment == FlowMainAxisAlignment::end)
            top = H - contentHeight - s.padding.bottom();
    }

    out.offsets.assign(n, QPointF());
    double contentWidth = 0;
    for (size_t l = 0; l < out.lines.size(); ++l) {
        double x = s.padding.left();
        for (int i : out.lines[l]) {
            out.offsets[i] = QPointF(x, top);
            x += out.sizes[i].width() + g;
        }
        // x has run one gap past the last child, so that gap comes off again.
        contentWidth = std::max(contentWidth, x - g - s.padding.left());
        top += lineHeights[l] + v;
    }
    // Runs after the lines because it copies offsets they have set: a stacked child takes the next
    // child's place, and the last child takes the one before it.
    for (int i : stacked) {
        if (i + 1 < n)
            out.offsets[i] = out.offsets[i + 1];
        else if (i > 0)
            out.offsets[i] = out.offsets[i - 1];
        else
            out.offsets[i] = QPointF(s.padding.left(), top);
    }

    out.contentSize = QSizeF(contentWidth, contentHeight);
    out.size = self.constrainSize(parent, out.contentSize, s.padding);
    return out;
}

}  // namespace kx
