#pragma once

#include <QPainterPath>
#include <QString>
#include <optional>
#include <string_view>
#include <vector>

#include "canvas/vector/vector_units.h"

namespace kx {

// Reads laser G-code into a path in logical pixels, drawing only what the laser burns (G1/G2/G3 with the
// laser on and power of at least 1); every other motion becomes a move. The file's Y is taken as the
// scene's y, so nothing is mirrored. One parser reads one text.
class GCodeParser {
public:
    std::optional<QPainterPath> parse(std::string_view text);

    // The reader never fails: unknown words and characters are skipped, broken numbers read as 0.
    std::string_view text;
    std::optional<QPainterPath> path;
    size_t length = 0;
    double mmFactor = VectorUnits::dpFromMm(1);
    double inchFactor = VectorUnits::dpFromInch(1);
    double unitFactor = 1;
    bool isAbsolute = true;
    bool isDynamicPower = true;
    bool isLaserOff = true;
    bool isZeroPower = false;
    bool hasCurrentPoint = false;
    size_t index = 0;
    int lastMotion = 0;
    double x = 0;
    double y = 0;
    double i = 0;
    double j = 0;
    double r = 0;

private:
    struct Word {
        char letter;
        double value;
    };

    void startParseGCode();
    size_t readLine(size_t start);  // answers where the line ends
    bool readPlainMove(size_t start, size_t& end);
    bool readXY();
    void readGCmd(int motion);
    void linearMove(int motion);
    void readArc(bool clockwise);
    void initPath();
    void moveTo(double px, double py);
    void lineTo(double px, double py);
    void addLine(double px, double py);  // lineTo when the cut does not extend the last line
    void addArc(double cx, double cy, double radius, double startDegrees, double sweepDegrees);
    const Word* findWord(char letter) const;
    void flushPending();

    std::vector<Word> words_;
    std::optional<QPointF> lastLine_;  // direction of the last element when it is a line of ours
    QPointF penAt_;                    // the path's current position, kept here as it is asked per cut
    bool stopped_ = false;
    enum class Pending { none, move, extension };
    Pending pending_ = Pending::none;  // the path's next change, held back until another comes
    QPointF pendingAt_;
};

namespace GCodeStringEx {
std::optional<QPainterPath> toPathFromGCode(std::string_view text);
std::optional<QPainterPath> toPathFromGCode(const QString& text);
}  // namespace GCodeStringEx

}  // namespace kx
