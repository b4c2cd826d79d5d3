#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QPointF>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace kx {

struct RadarScanSettings {
    double radius = 40;
    double strokeWidth = 1;
    QColor radarColor = QColor(0x80785900u);
    QColor scanColor = QColor(0x80785900u);
    // Degrees per frame at 60 frames per second.
    double angleStep = -4;
    double radiusStep = 0.4;
    std::vector<double> scanStops{0.0, 0.3, 1.0};
    QPointF offset;
};

// The radar sweep of the device scan: rings growing outwards and a turning sweep. The sweep
// advances by the time that passed, so a slow or busy display turns it at the same speed, and
// it turns only while the widget is shown.
class RadarScanWidget : public QWidget {
    Q_OBJECT
public:
    using Settings = RadarScanSettings;

    explicit RadarScanWidget(Settings settings = {}, QWidget* parent = nullptr);

    double angle() const { return angle_; }
    bool isRunning() const { return timer_.isActive(); }
    // The ring radii that fit within R.
    static std::vector<double> ringRadii(double radius, double radiusStep, double R);
    // The sweep angle after elapsedMs, kept within [0, 360].
    static double advance(double angle, double angleStep, double elapsedMs);

    QSize sizeHint() const override { return QSize(200, 200); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Settings settings_;
    double angle_ = 0;
    QTimer timer_;
    QElapsedTimer clock_;
};

}  // namespace kx
