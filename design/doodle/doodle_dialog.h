#pragma once

#include <QByteArray>
#include <QWidget>
#include <functional>
#include <optional>

namespace kx {

class DrawingBoard;
class DrawingController;

// The full-window doodle page: the drawing board with the triangle tool added, and a check mark
// that closes the page with the drawing as PNG bytes. Leaving it any other way answers nothing.
class DoodleDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kPenColor = 0xFF785900u;

    explicit DoodleDialog(QWidget* parent = nullptr);

    DrawingController* controller() const { return controller_; }
    DrawingBoard* board() const { return board_; }

    // The check mark: asks the board for its PNG and closes the page with it.
    void getImageData();

signals:
    // The toast the page shows when the board gives no picture.
    void messageShown(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DrawingController* controller_;
    DrawingBoard* board_;
};

// Opens the doodle page over the context's window; onResult gets the PNG bytes once the user
// confirms, or none when the page is left without a drawing.
void openDoodleDialog(QWidget* context, std::function<void(std::optional<QByteArray>)> onResult);

}  // namespace kx
