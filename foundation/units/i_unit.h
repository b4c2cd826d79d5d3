#pragma once

#include <QString>
#include <optional>
#include <typeinfo>

namespace kx {

// A unit of length. Units are stateless constants compared by their class. "px" are physical
// pixels: logical pixels times the device pixel ratio; the dpi is that ratio times 160, so one
// inch is 160 logical pixels on every display.
class IUnit {
public:
    // 1 / 25.4 and 1 / 72, written out so results agree to the last bit wherever lengths are
    // converted.
    static constexpr double mmFactor = 0.03937007874015748;
    static constexpr double ptFactor = 0.013888888888888888;

    virtual ~IUnit() = default;

    virtual double toPx(double value) const = 0;
    virtual double toUnit(double px) const = 0;
    double toUnitFromDp(double dp) const;
    double toUnitFromUnit(const IUnit& other, double value) const { return toUnit(other.toPx(value)); }

    // fractionDigits is taken by every unit but only honoured by those without their own digits.
    virtual QString format(double value, bool suffix, std::optional<int> fractionDigits = std::nullopt,
                           bool removeZero = true, bool ensureInt = false) const;
    QString formatFromDp(double dp, bool suffix, int fractionDigits = 2) const;

    // Distance between two ruler ticks in logical pixels at the given view scale.
    virtual double getAxisGap(double scale) const;

    bool operator==(const IUnit& other) const { return typeid(*this) == typeid(other); }
};

// Logical pixels.
class DpUnit : public IUnit {
public:
    double toPx(double value) const override;
    double toUnit(double px) const override;
};

// Physical pixels.
class PixelUnit : public IUnit {
public:
    double toPx(double value) const override { return value; }
    double toUnit(double px) const override { return px; }
};

class MmUnit : public IUnit {
public:
    double toPx(double value) const override;
    double toUnit(double px) const override;
    QString format(double value, bool suffix, std::optional<int> fractionDigits = std::nullopt,
                   bool removeZero = true, bool ensureInt = false) const override;
    double getAxisGap(double scale) const override;
};

class InchUnit : public IUnit {
public:
    double toPx(double value) const override;
    double toUnit(double px) const override;
    QString format(double value, bool suffix, std::optional<int> fractionDigits = std::nullopt,
                   bool removeZero = true, bool ensureInt = false) const override;
    double getAxisGap(double scale) const override;
};

// Points; always printed with " pt".
class PtUnit : public IUnit {
public:
    double toPx(double value) const override;
    double toUnit(double px) const override;
    QString format(double value, bool suffix, std::optional<int> fractionDigits = std::nullopt,
                   bool removeZero = true, bool ensureInt = false) const override;
};

inline const DpUnit dpUnit;
inline const PixelUnit pixelUnit;
inline const MmUnit mmUnit;
inline const InchUnit inchUnit;
inline const PtUnit ptUnit;

}  // namespace kx
