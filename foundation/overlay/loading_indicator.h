#pragma once

#include <QTimer>
#include <QWidget>
#include <optional>

namespace kx {

// A progress ring (turning without end when there is no progress) or, without the ring flag,
// the stroke spinner.
class LoadingIndicator : public QWidget {
    Q_OBJECT
public:
    explicit LoadingIndicator(std::optional<double> progress = std::nullopt, bool ring = true,
                              QWidget* parent = nullptr);

    std::optional<double> progress() const { return progress_; }
    void setProgress(std::optional<double> progress);
    bool isRing() const { return ring_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<double> progress_;
    bool ring_;
    int spin_ = 0;
    QTimer spinTimer_;
};

}  // namespace kx
