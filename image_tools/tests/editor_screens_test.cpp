// The two editors drawn offscreen as the user sees them. Set KX_SCREENSHOT_DIR to keep the pictures.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QSignalSpy>

#include "image_tools/crop/crop.h"
#include "image_tools/eraser/eraser_restore_view.h"
#include "image_tools/tests/test_app.h"
#include "test_support/wait_until.h"

using namespace kx;

namespace {

// The sky changes only from top to bottom, and the hill and sun scale with the size, so positions
// can be worked out. The sun is centred at 0.75 w, 0.3 h with radius 0.12 h: in a 300 x 200
// picture that is (225, 60), radius 24.
QImage landscape(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(70, 140, 220));
    sky.setColorAt(1, QColor(250, 220, 150));
    p.fillRect(image.rect(), sky);
    p.setBrush(QColor(40, 110, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(w * 0.3, h * 1.1), w * 0.5, h * 0.5);
    p.setBrush(QColor(250, 240, 120));
    p.drawEllipse(QPointF(w * 0.75, h * 0.3), h * 0.12, h * 0.12);
    return image;
}

// Cells of 10 pixels: the one at (0, 0) is white, the one at (10, 0) gives 10 / 10 = 1 and is
// grey.
QImage checker(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    for (int y = 0; y < h; y += 10)
        for (int x = 0; x < w; x += 10)
            p.fillRect(x, y, 10, 10, ((x + y) / 10) % 2 ? QColor(204, 204, 204) : Qt::white);
    return image;
}

// Without the variable it returns before touching the disk, and a failed save is not reported, so
// it never decides a test's outcome.
void keep(const QImage& image, const char* name) {
    const QByteArray dir = qgetenv("KX_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    image.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name)));
}

}  // namespace

TEST(EditorScreens, CropEditorMasksAllButTheArea) {
    test::ensureApp();
    const QImage picture = landscape(400, 200);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");

    CropController controller;
    Crop crop(png, {}, &controller, std::nullopt, [](double, EdgeAlignment) { return new DotControl; });
    // A 400 x 200 picture fitted into 600 x 600 is scaled by 1.5 to 600 x 300, with 150 pixels
    // above and below. Screen (300, 300) is therefore picture (200, 100).
    crop.resize(600, 600);
    crop.show();
    QSignalSpy ready(crop.editor(), &CropEditor::pictureReady);
    // wait() only sees a signal emitted while it runs, so the picture must still be pending here.
    // The corner is dragged only after it has arrived.
    ASSERT_TRUE(ready.wait(kx::kWaitLimitMs));
    controller.setWithCircleUi(true);
    crop.editor()->dragCorner(EdgeAlignment::bottomRight, 120, 40);

    const QImage shot = crop.grab().toImage();
    keep(shot, "crop_editor.png");
    const QColor inside = shot.pixelColor(300, 300);
    const QColor masked = shot.pixelColor(100, 200);
    // Undoes the fit for screen (100, 200) in whole numbers: x is 66 and y is 50 * 400 / 600 = 33.
    const QColor source = picture.pixelColor(100 * 400 / 600, (200 - 150) * 400 / 600);
    EXPECT_LT(masked.lightness(), source.lightness() - 20) << "outside the oval is darkened";
    EXPECT_EQ(inside, picture.pixelColor(200, 100)) << "inside the oval shows the picture as it is";
    EXPECT_LT(shot.pixelColor(235, 235).lightness(), picture.pixelColor(7, 57).lightness() - 20)
        << "the area's corner outside the oval is masked";
    EXPECT_EQ(shot.pixelColor(495, 415), QColor(Qt::white)) << "bottom-right handle dot";
}

TEST(EditorScreens, EraserShowsTheBackgroundThroughErasedPixels) {
    test::ensureApp();
    const QImage picture = landscape(300, 200).convertToFormat(QImage::Format_RGBA8888);
    EraseRestoreController controller;
    EraserRestoreView view(EraseRestoreModel{picture, picture, checker(300, 200)}, &controller, {}, {});
    view.resize(600, 500);
    view.show();
    view.startEdit({40, 60});
    for (int x = 50; x <= 260; x += 10) view.updateEdit({double(x), 60 + 30 * std::sin(x / 30.0)});
    view.endEdit();
    controller.switchEditType(EditType::magicWand);
    view.wandEdit({225, 60});
    // No endEdit() follows, so this stroke is still in progress when the view is grabbed and is
    // checked as drawn live.
    view.startEdit({40, 150});
    view.updateEdit({200, 150});

    const QImage shot = view.grab().toImage();
    keep(shot, "eraser_restore_editor.png");
    // The picture fills 600 x 400, centred: one picture pixel is two screen pixels, from y = 50.
    const auto screen = [](double x, double y) { return QPoint(int(x * 2 + 1), int(y * 2 + 50 + 1)); };
    const QColor erased = shot.pixelColor(screen(40, 60));
    EXPECT_TRUE(erased == QColor(Qt::white) || erased == QColor(204, 204, 204))
        << "checker shows where erased";
    const QColor live = shot.pixelColor(screen(120, 150));
    EXPECT_TRUE(live == QColor(Qt::white) || live == QColor(204, 204, 204)) << "the live stroke cuts through";
    // (150, 100) lies off both strokes: the wave passes near y = 31 at that x, and the live stroke
    // runs along y = 150. A summed difference of 3 leaves room for rounding when the picture is
    // scaled.
    const QColor shown = shot.pixelColor(screen(150, 100));
    const QColor kept = picture.pixelColor(150, 100);
    EXPECT_LE(std::abs(shown.red() - kept.red()) + std::abs(shown.green() - kept.green()) +
                  std::abs(shown.blue() - kept.blue()),
              3)
        << "untouched picture";
}
