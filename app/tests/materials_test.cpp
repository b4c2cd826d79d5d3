/*
 * Checks the built-in material table with its JSON form, and the page on which one material is
 * picked. The table test needs no window; the page tests start the app through the fixture, push a
 * LocalMaterialsPage on the navigator and read the outcome from the future that push returns. That
 * future finishes when the page closes: with the chosen bean after a confirm, with a null one
 * after the back arrow.
 */
#include <QJsonDocument>

#include "app/local_materials_page.h"
#include "app/materials_bean.h"
#include "app/tests/shell_fixture.h"

namespace kx::test {
namespace {

TEST(MaterialsBean, BuiltInTableAndJsonRoundTrip) {
    const QList<QJsonObject> records = builtInMaterialRecords();
    ASSERT_EQ(records.size(), 20);
    struct Case {
        int index, id, type;
        const char* name;
        const char* path;
    };
    // The rows lie on both sides of the change from png (type 1, id 10) to svg (type 2, id 11).
    // The id is the row index plus one, and names repeat: ids 1 and 11 are both download10.
    const Case cases[] = {
        {0, 1, 1, "download10", "assets/png/preload/download_1_0.png"},
        {9, 10, 1, "download19", "assets/png/preload/download_1_9.png"},
        {10, 11, 2, "download10", "assets/svg/preload/download_1_0.svg"},
        {14, 15, 2, "download14", "assets/svg/preload/download_1_4.svg"},
        {19, 20, 2, "download19", "assets/svg/preload/download_1_9.svg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const MaterialsBean bean = MaterialsBean::fromJson(records[c.index]);
        EXPECT_EQ(bean.id, c.id);
        EXPECT_EQ(bean.type, c.type);
        EXPECT_EQ(bean.englishName, QString::fromLatin1(c.name));
        EXPECT_EQ(bean.sourcePath, QString::fromLatin1(c.path));
        // Every shipped picture is there.
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/") + *bean.sourcePath));
        // Compared as JSON, so each key that toJson writes takes part without a list of fields
        // here.
        const MaterialsBean again = MaterialsBean::fromJson(bean.toJson());
        EXPECT_EQ(again.toJson(), bean.toJson());
    }
    for (const QJsonObject& record : records)
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/") + record.value("sourcePath").toString()));

    // Fields absent from the record stay unset and are written as null, not left out. QJsonObject
    // keeps its keys sorted, which makes the compact text fit for comparison.
    const MaterialsBean partial = MaterialsBean::fromJson(QJsonObject{{"id", 3}});
    EXPECT_EQ(partial.id, 3);
    EXPECT_FALSE(partial.sourcePath);
    EXPECT_EQ(QJsonDocument(partial.toJson()).toJson(QJsonDocument::Compact),
              QByteArray(R"({"englishName":null,"id":3,"sourcePath":null,"type":null})"));
}

using MaterialsPage = ShellFixture;

TEST_F(MaterialsPage, OneMaterialIsChosenAndConfirmedOnlyOnceSelected) {
    startApp();
    auto* page = new LocalMaterialsPage;
    QFuture<QVariant> result = navigator()->push(page);
    ASSERT_TRUE(waitUntil([&] { return page->tileOf(20) != nullptr; }));
    EXPECT_EQ(page->findChildren<MaterialsTile*>().size(), 20);

    // Disabled before the first choice: pressing it does nothing.
    ASSERT_TRUE(page->confirmButton());
    EXPECT_FALSE(page->confirmButton()->isEnabled());
    click(page->confirmButton());
    QCoreApplication::processEvents();
    EXPECT_FALSE(result.isFinished());

    auto marked = [&] {
        QList<int> ids;
        for (MaterialsTile* tile : page->findChildren<MaterialsTile*>())
            if (tile->isSelected()) ids << *tile->bean()->id;
        return ids;
    };
    click(page->tileOf(3)->parentWidget());
    // A widget handed to deleteLater stays a child until that event runs, and findChildren would
    // still return it; flushing the event keeps stale tiles out of marked().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(marked(), QList<int>{3});
    EXPECT_TRUE(page->confirmButton()->isEnabled());
    click(page->tileOf(15)->parentWidget());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(marked(), QList<int>{15});
    // Pressing the chosen tile again keeps it chosen; the press is no toggle.
    click(page->tileOf(15)->parentWidget());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(marked(), QList<int>{15});

    click(page->confirmButton());
    ASSERT_TRUE(waitForFuture(result));
    const auto bean = result.result().value<MaterialsBeanPtr>();
    ASSERT_TRUE(bean);
    EXPECT_EQ(bean->id, 15);
    EXPECT_EQ(bean->type, 2);
    EXPECT_EQ(bean->sourcePath, QStringLiteral("assets/svg/preload/download_1_4.svg"));
}

TEST_F(MaterialsPage, TheBackArrowClosesItWithoutAMaterial) {
    startApp();
    auto* page = new LocalMaterialsPage;
    QFuture<QVariant> result = navigator()->push(page);
    ASSERT_TRUE(waitUntil([&] { return page->confirmButton() != nullptr; }));
    QWidget* back = page->findChild<QWidget*>(QStringLiteral("appBarBack"));
    ASSERT_TRUE(back);
    click(back);
    ASSERT_TRUE(waitForFuture(result));
    // value() also gives a null pointer for an empty QVariant, so either form of "no choice"
    // passes.
    EXPECT_FALSE(result.result().value<MaterialsBeanPtr>());
}

}  // namespace
}  // namespace kx::test
