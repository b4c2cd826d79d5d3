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
    // Long texts are read in bands on several threads (see parseInBands).
    std::optional<QPainterPath> parse(std::string_view text);

    // The same path as a reading on one thread, read in bands of about bandBytes on up to `threads`
    // threads: a band is read ahead from a guessed state, and taken when the state it reached at
    // its first settled line is exactly the state the bands before it left there. With one thread
    // every band is read ahead on the calling thread first, for checks without threads.
    std::optional<QPainterPath> parseInBands(std::string_view text, size_t bandBytes, unsigned threads);
    // The threads parse gives a long text: half the cores, at least two.
    static unsigned bandThreads();

    // The reader never fails: unknown words and characters are skipped, broken numbers read as 0.
    // Only the program's end stops it, with ReadStopped (see ProgramEnd).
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
    struct State;
    struct BandReading;
    class BandReader;

    struct Word {
        char letter;
        double value;
    };

    void startParseGCode();
    void readOneLine();
    // Reads lines until one ends at or after `end`, or an M2 stops the reading.
    void readLinesUntil(size_t end);
    State state() const;
    void adopt(const State& state);
    void readBandAhead(BandReading& band, size_t start, size_t end);
    void takeTail(BandReading& band);
    void appendTail(const BandReading& band);
    void pathMoveTo(double px, double py);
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
    size_t moves_ = 0;        // moves so far, which tell a band read ahead where its state settles
    size_t pathChanges_ = 0;  // calls that changed the path, or may have, which tell it too
    // Elements to reserve room for: a band's, not the whole text's, for a band read ahead.
    size_t reserveHint_ = 0;
    // For a band read ahead: an emptied path to take instead of a new one.
    std::optional<QPainterPath> spare_;

    // Everything the reading of the next lines depends on, the path's last element included (a
    // move replaces a move, a line to the same point adds nothing). The arc's i, j and r are
    // written before they are read on every line, so they are carried but not compared.
    struct State {
        double x = 0, y = 0, unitFactor = 0;
        int lastMotion = 0;
        bool isAbsolute = true, isDynamicPower = true, isLaserOff = true, isZeroPower = false;
        bool hasCurrentPoint = false, stopped = false;
        Pending pending = Pending::none;
        QPointF pendingAt, penAt;
        std::optional<QPointF> lastLine;
        bool hasPath = false;
        int pathLastType = -1;
        QPointF pathLast;
        double i = 0, j = 0, r = 0;

        // Bit for bit: -0 and 0 lead to different paths in places.
        bool sameAs(const State& other) const;
    };
};

namespace GCodeStringEx {
std::optional<QPainterPath> toPathFromGCode(std::string_view text);
std::optional<QPainterPath> toPathFromGCode(const QString& text);
}  // namespace GCodeStringEx

}  // namespace kx
