#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTemporaryDir>
#include <array>
#include <atomic>
#include <map>
#include <stdexcept>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_control_manager.h"
#include "canvas/manager/canvas_element_manager.h"
#include "canvas/manager/canvas_undo_manager.h"
#include "foundation/tests/temp_root.h"
#include "project/bean/bean_json.h"
#include "project/element/kx_image_element.h"
#include "project/element/kx_path_element.h"
#include "project/io/canvas_folder_project.h"
#include "project/tests/project_test_support.h"

namespace kx::savepictures {

QImage flat(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(QColor::fromRgb(colour));
    return image;
}

std::shared_ptr<KXImageElement> pictureElement(const QImage& source, double left = 0) {
    ElementBean bean;
    bean.mtype = ElementKind::bitmap;
    bean.left = left;
    bean.top = 4;
    bean.width = source.isNull() ? 4 : source.width();
    bean.height = source.isNull() ? 4 : source.height();
    bean.imageFilter = 6;  // leaves the picture as it is: no filter run to wait for
    auto element = std::make_shared<KXImageElement>();
    element->originalImage = source;
    element->initElementFromBean(bean);
    return element;
}

using test::rectElement;

bool samePixels(const QImage& a, const QImage& b) {
    return !a.isNull() && !b.isNull() &&
           a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a folder holds: the project as stored, its element records, and why it does not open whole.
struct Stored {
    std::optional<ProjectBean> bean;
    QList<ElementBean> records;
    QString fault;
};

Stored readStored(const QString& folder) {
    Stored stored;
    try {
        CanvasFolderProject reader;
        reader.projectPath = folder;
        ElementList restored;
        stored.bean = reader.parseProject(restored, nullptr);
        if (!stored.bean) {
            stored.fault = QStringLiteral("no project");
            return stored;
        }
        const QByteArray file =
            readAll(QDir(folder).filePath(QString::fromLatin1(CanvasFolderProject::kProjectFile)));
        const auto text = ProjectBean::fromJson(BeanJson::parse(file, ProjectBean::kRecordName)).data;
        if (text) stored.records = BeanJson::listFromJsonText<ElementBean>(*text);
    } catch (const std::exception& error) {
        stored.fault = QString::fromUtf8(error.what());
    }
    return stored;
}

std::optional<qint64> powerOf(const std::optional<ProjectBean>& bean) {
    if (!bean) return std::nullopt;
    const auto layer = bean->getLaserOptions(QStringLiteral("layerFill"));
    return layer ? layer->printPower : std::nullopt;
}

void setPower(ProjectBean& bean, qint64 power) {
    auto layers = bean.laserOptionsList();
    (*layers)[1].printPower = power;
    bean.setLaserOptionsList(layers);
}

// The picture elements of the canvas by record identifier.
std::map<QString, KXImageElement*> picturesOf(CanvasDelegate& delegate) {
    std::map<QString, KXImageElement*> pictures;
    for (const auto& element : delegate.canvasElementManager().allSingleElements()) {
        auto* image = dynamic_cast<KXImageElement*>(element.get());
        if (image && image->elementBean() && image->elementBean()->uuid)
            pictures[*image->elementBean()->uuid] = image;
    }
    return pictures;
}

// Every picture the stored records name is in the folder with the pixels of the element's picture
// now; the text says what is wrong, empty when nothing is.
QString picturesMatch(const QString& folder, const QList<ElementBean>& records, CanvasDelegate& delegate) {
    const auto pictures = picturesOf(delegate);
    for (const ElementBean& record : records) {
        if (record.mtype != ElementKind::bitmap) continue;
        const auto element = pictures.find(record.uuid.value_or(QString()));
        const bool hasPicture = element != pictures.end() && !element->second->originalImage.isNull();
        if (!record.imageOriginalUri) {
            if (hasPicture) return QStringLiteral("a picture element stored without its picture");
            continue;
        }
        const QString path = folder + QLatin1Char('/') + *record.imageOriginalUri;
        if (!QFile::exists(path)) return QStringLiteral("names a missing file: ") + *record.imageOriginalUri;
        if (hasPicture && !samePixels(QImage(path), element->second->originalImage))
            return QStringLiteral("other pixels in ") + *record.imageOriginalUri;
    }
    return {};
}

class SavePicturesTest : public TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        project.projectPath = folder();
        project.projectBean = KXCanvasProject::createProjectBean();
    }

    QString folder() const { return root() + QStringLiteral("/p"); }
    Stored stored() const { return readStored(folder()); }
    QString storedPicturesMatch() { return picturesMatch(folder(), stored().records, delegate); }
    static std::optional<ProjectBean> finish(const QFuture<std::optional<ProjectBean>>& saving) {
        if (!test::waitForFuture(saving)) return std::nullopt;
        return saving.result();
    }
    // The live record's picture name, and whether its file is there.
    QString liveName(const std::shared_ptr<KXImageElement>& element) const {
        return element->elementBean()->imageOriginalUri.value_or(QString());
    }
    bool liveFileThere(const std::shared_ptr<KXImageElement>& element) const {
        return !liveName(element).isEmpty() && QFile::exists(folder() + QLatin1Char('/') + liveName(element));
    }

    CanvasDelegate delegate;
    CanvasFolderProject project;
};

TEST_F(SavePicturesTest, ASaveTakingOverOneWithPicturesWritesThem) {
    auto photo = pictureElement(flat(4, 3, 0xff336699));
    delegate.canvasElementManager().resetElementList({photo});
    // The auto-save still draws its preview when the frame preview's save, without pictures, comes.
    const auto autoSave = project.saveProjectAsync(delegate, true);
    ASSERT_TRUE(project.saveProject(delegate, false));
    EXPECT_EQ(storedPicturesMatch().toStdString(), "");
    const auto answered = finish(autoSave);
    ASSERT_TRUE(answered);
    EXPECT_TRUE(liveFileThere(photo)) << liveName(photo).toStdString();
    // After a restart the picture is back.
    CanvasFolderProject reader;
    reader.projectPath = folder();
    ElementList restored;
    ASSERT_TRUE(reader.parseProject(restored, nullptr));
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_TRUE(samePixels(std::dynamic_pointer_cast<KXImageElement>(restored.front())->originalImage,
                           photo->originalImage));
}

TEST_F(SavePicturesTest, AFailedPictureWriteLeavesTheRecordsNamingWhatIsOnDisk) {
    auto photo = pictureElement(flat(4, 3, 0xff336699));
    delegate.canvasElementManager().resetElementList({photo});
    ASSERT_TRUE(project.saveProject(delegate, true));
    const QString before = liveName(photo);
    struct Case {
        const char* name;
        bool async;
    };
    for (const Case& c : {Case{"on the worker", true}, Case{"on this thread", false}}) {
        SCOPED_TRACE(c.name);
        project.beforePictureWrite = [](const QString&) { return false; };  // a full disk
        const std::optional<ProjectBean> failed =
            c.async ? finish(project.saveProjectAsync(delegate, true)) : project.saveProject(delegate, true);
        EXPECT_FALSE(failed);
        EXPECT_EQ(liveName(photo), before);
        project.beforePictureWrite = nullptr;
        // The engraving layer's option save, without pictures.
        ASSERT_TRUE(project.saveProject(delegate, false));
        EXPECT_EQ(storedPicturesMatch().toStdString(), "");
        EXPECT_TRUE(liveFileThere(photo));
    }
}

// A full disk cuts writes short while the save file still reports them done. Whichever write fails,
// a picture or the project file, the save ends without a project and the stored design stays whole.
TEST_F(SavePicturesTest, AWriteCutShortByAFullDiskKeepsTheStoredDesign) {
    ElementList shown;
    for (const QRgb colour : {0xff336699u, 0xff993366u, 0xff669933u, 0xff202020u})
        shown.push_back(pictureElement(flat(6, 4, colour), 10.0 * double(shown.size())));
    delegate.canvasElementManager().resetElementList(shown);
    ASSERT_TRUE(project.saveProject(delegate, true));
    const QString projectFile = folder() + QStringLiteral("/.tqproject");
    const QByteArray before = readAll(projectFile);
    const QDir res(folder() + QStringLiteral("/res"));
    ASSERT_EQ(res.entryList(QDir::Files).size(), 4);

    for (const char* mode : {"picture", "records"}) {
        SCOPED_TRACE(mode);
        QProcess saver;
        saver.setStandardErrorFile(QProcess::nullDevice());  // the save's log
        saver.start(QStringLiteral(KX_SAVE_LIMITED_PATH),
                    {folder(), QString::fromLatin1(mode), QString::number(4096)});
        ASSERT_TRUE(saver.waitForFinished(60000));
        ASSERT_EQ(saver.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(saver.exitCode(), 0) << "the save answered a project";
        EXPECT_TRUE(readAll(projectFile) == before) << "the stored project file changed";
        const Stored now = stored();
        EXPECT_EQ(now.fault.toStdString(), "");
        EXPECT_EQ(now.records.size(), 4);
        EXPECT_EQ(picturesMatch(folder(), now.records, delegate).toStdString(), "");
        // Neither a picture of the failed save nor a temporary file is left in the folder.
        EXPECT_EQ(res.entryList(QDir::Files | QDir::Hidden).size(), 4);
    }
}

// The pictures in "res/", and those the stored records name, as sorted relative paths.
QStringList picturesIn(const QString& folder) {
    QStringList files;
    for (const QString& name : QDir(folder + QStringLiteral("/res")).entryList(QDir::Files | QDir::Hidden))
        files << QStringLiteral("res/") + name;
    files.sort();
    return files;
}

QStringList picturesNamed(const QList<ElementBean>& records) {
    QStringList names;
    for (const ElementBean& record : records)
        if (record.imageOriginalUri) names << *record.imageOriginalUri;
    names.sort();
    return names;
}

// A save that throws, wherever it throws, ends without a project and leaves nothing of its own in
// "res/"; the saves after it run. One taken over by a save on this thread hands its failure to its
// askers, not to that save.
TEST_F(SavePicturesTest, ASaveThatThrowsEndsWithoutAProjectAndTheNextOneRuns) {
    ElementList shown;
    for (const QRgb colour : {0xff336699u, 0xff993366u, 0xff669933u})
        shown.push_back(pictureElement(flat(6, 4, colour), 10.0 * double(shown.size())));
    delegate.canvasElementManager().resetElementList(shown);
    ASSERT_TRUE(project.saveProject(delegate, true));
    enum class Road { worker, takenOver, thisThread };
    struct Case {
        const char* name;
        Road road;
    };
    const Case cases[] = {
        {"on the worker", Road::worker},
        {"on the worker, taken over by a save on this thread", Road::takenOver},
        {"on this thread", Road::thisThread},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A save with pictures names them all anew; the second write throws, after the first is on disk.
        std::atomic<int> writes = 0;
        QSemaphore reached;
        QSemaphore go;
        project.beforePictureWrite = [&](const QString&) {
            if (++writes != 2) return true;
            if (c.road == Road::takenOver) {
                reached.release();
                go.acquire();
            }
            throw std::runtime_error("the disk went away");
        };
        std::optional<ProjectBean> next;
        if (c.road == Road::thisThread) {
            std::optional<ProjectBean> failed;
            EXPECT_NO_THROW(failed = project.saveProject(delegate, true));
            EXPECT_FALSE(failed);
            EXPECT_EQ(picturesIn(folder()), picturesNamed(stored().records));
            // The frame preview's save, which keeps the pictures it finds.
            next = finish(project.saveProjectAsync(delegate, false));
        } else if (c.road == Road::worker) {
            const auto failing = project.saveProjectAsync(delegate, true);
            ASSERT_TRUE(test::waitForFuture(failing)) << "the save never ended";
            EXPECT_FALSE(failing.result());
            EXPECT_EQ(picturesIn(folder()), picturesNamed(stored().records));
            next = finish(project.saveProjectAsync(delegate, false));
        } else {
            const auto failing = project.saveProjectAsync(delegate, true);
            ASSERT_TRUE(test::waitFor([&] { return reached.available() > 0; }));
            go.release();
            // The exit save: it waits for the write, whose failure reaches the event loop only later.
            EXPECT_NO_THROW(next = project.saveProject(delegate, true));
            ASSERT_TRUE(failing.isFinished());
            EXPECT_FALSE(failing.result());
        }
        EXPECT_TRUE(next);
        project.beforePictureWrite = nullptr;
        const Stored now = stored();
        EXPECT_EQ(now.records.size(), 3);
        EXPECT_EQ(picturesIn(folder()), picturesNamed(now.records));
        EXPECT_EQ(storedPicturesMatch().toStdString(), "");
    }
}

// A save that cannot read the design on this thread (here laser options that are no longer a list)
// ends without a project instead of throwing at its asker, and a later save runs.
TEST_F(SavePicturesTest, ASaveThatFailsReadingTheDesignEndsWithoutAProject) {
    delegate.canvasElementManager().resetElementList(
        {pictureElement(flat(4, 3, 0xff336699)), rectElement(20)});
    ASSERT_TRUE(project.saveProject(delegate, true));
    const QByteArray before = readAll(folder() + QStringLiteral("/.tqproject"));
    const std::optional<QString> options = project.projectBean->laserOptions;
    project.projectBean->laserOptions = QStringLiteral("[{");
    QFuture<std::optional<ProjectBean>> failing;
    ASSERT_NO_THROW(failing = project.saveProjectAsync(delegate, true));
    ASSERT_TRUE(test::waitForFuture(failing)) << "the save never ended";
    EXPECT_FALSE(failing.result());
    std::optional<ProjectBean> failed;
    EXPECT_NO_THROW(failed = project.saveProject(delegate, true));
    EXPECT_FALSE(failed);
    EXPECT_TRUE(readAll(folder() + QStringLiteral("/.tqproject")) == before);
    project.projectBean->laserOptions = options;
    EXPECT_TRUE(finish(project.saveProjectAsync(delegate, true)));
    EXPECT_EQ(stored().records.size(), 2);
}

TEST_F(SavePicturesTest, AnOptionChangeIsNotUndoneByASaveOnItsWay) {
    delegate.canvasElementManager().resetElementList(
        {pictureElement(flat(4, 3, 0xff336699)), rectElement(20)});
    // The worker is held in the auto-save's write, which read the options before the change.
    QSemaphore reached;
    QSemaphore go;
    std::atomic<bool> first = true;
    project.beforePictureWrite = [&](const QString&) {
        if (first.exchange(false)) {
            reached.release();
            go.acquire();
        }
        return true;
    };
    const auto autoSave = project.saveProjectAsync(delegate, true);
    ASSERT_TRUE(test::waitFor([&] { return reached.available() > 0; }));
    delegate.canvasElementManager().addElement(rectElement(40));
    const auto waiting = project.saveProjectAsync(delegate, true);
    // The engraving layer's power edit: set in memory, then saved without pictures on this thread,
    // which waits for the write and takes the waiting save over.
    setPower(*project.projectBean, 55);
    go.release();
    ASSERT_TRUE(project.saveProject(delegate, false));
    EXPECT_EQ(powerOf(project.projectBean), 55);
    EXPECT_EQ(powerOf(stored().bean), 55);
    ASSERT_TRUE(finish(autoSave));
    ASSERT_TRUE(finish(waiting));
    EXPECT_EQ(powerOf(project.projectBean), 55);
    EXPECT_EQ(powerOf(stored().bean), 55);
    EXPECT_EQ(stored().records.size(), 3);
    // A save asked after the change does not join one that read the old options.
    const auto later = project.saveProjectAsync(delegate, true);
    setPower(*project.projectBean, 60);
    ASSERT_TRUE(finish(project.saveProjectAsync(delegate, true)));
    ASSERT_TRUE(finish(later));
    EXPECT_EQ(powerOf(stored().bean), 60);
    EXPECT_EQ(powerOf(project.projectBean), 60);
}

TEST_F(SavePicturesTest, UndoBringingBackAnOldNameHasItsPictureWrittenAgain) {
    const QImage first = flat(4, 3, 0xff336699);
    auto photo = pictureElement(first);
    delegate.canvasElementManager().resetElementList({photo});
    ASSERT_TRUE(project.saveProject(delegate, true));
    // A crop: the picture changes in one undoable step; the next save with pictures drops the old file.
    const auto before = photo->createStateStack();
    photo->originalImage = flat(2, 2, 0xffcc0000);
    delegate.canvasUndoManager().addUntoState(before, photo->createStateStack());
    ASSERT_TRUE(project.saveProject(delegate, true));
    delegate.canvasUndoManager().undo();
    ASSERT_TRUE(samePixels(photo->originalImage, first));
    ASSERT_TRUE(project.saveProject(delegate, false));
    EXPECT_EQ(storedPicturesMatch().toStdString(), "");
    // The cropped picture comes back the same way.
    delegate.canvasUndoManager().redo();
    ASSERT_TRUE(project.saveProject(delegate, false));
    EXPECT_EQ(storedPicturesMatch().toStdString(), "");
}

TEST_F(SavePicturesTest, AnEditedPictureIsSavedEvenBySavesWithoutPictures) {
    auto photo = pictureElement(flat(4, 3, 0xff336699));
    delegate.canvasElementManager().resetElementList({photo});
    ASSERT_TRUE(project.saveProject(delegate, true));
    const QString kept = liveName(photo);
    // Unchanged, the picture keeps its name and file.
    ASSERT_TRUE(project.saveProject(delegate, false));
    EXPECT_EQ(liveName(photo), kept);
    photo->originalImage = flat(3, 3, 0xff00aa00);  // erased, cropped
    ASSERT_TRUE(project.saveProject(delegate, false));
    EXPECT_EQ(storedPicturesMatch().toStdString(), "");
    EXPECT_NE(liveName(photo), kept);
    EXPECT_TRUE(liveFileThere(photo));
}

TEST_F(SavePicturesTest, APictureElementWithoutItsPictureNamesNoFile) {
    // A restored element whose file was gone, or a picture too large to read.
    auto empty = pictureElement(QImage());
    auto gone = pictureElement(QImage(), 10);
    gone->elementBean()->imageOriginalUri = QStringLiteral("res/gone.png");
    auto tooLarge = pictureElement(QImage(), 20);
    tooLarge->elementBean()->imageOriginalUri = QStringLiteral("res/large.png");
    QDir().mkpath(folder() + QStringLiteral("/res"));
    const QByteArray largeBytes = "kept as it is";
    {
        QFile file(folder() + QStringLiteral("/res/large.png"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(largeBytes);
    }
    delegate.canvasElementManager().resetElementList({empty, gone, tooLarge});
    for (const bool saveRes : {true, false}) {
        SCOPED_TRACE(saveRes);
        ASSERT_TRUE(project.saveProject(delegate, saveRes));
        const Stored now = stored();
        ASSERT_EQ(now.records.size(), 3);
        EXPECT_FALSE(now.records[0].imageOriginalUri);
        EXPECT_FALSE(now.records[1].imageOriginalUri);
        EXPECT_EQ(now.records[2].imageOriginalUri, QStringLiteral("res/large.png"));
        EXPECT_EQ(readAll(folder() + QStringLiteral("/res/large.png")), largeBytes);
    }
}

// Random sequences of what a user and the design page do to the project, each checked when the
// program has ended: the stored project opens, every picture it names is there with the right
// pixels, and the last change is both stored and in memory.
class SaveInterleaving {
public:
    // One project object serves every sequence, as the one project of the process does, each in a
    // folder of its own.
    SaveInterleaving(CanvasFolderProject& project, const QString& folder, quint32 seed)
        : random_(seed), folder_(folder), project_(project) {
        project_.projectPath = folder;
        project_.projectBean = KXCanvasProject::createProjectBean();
        project_.beforePictureWrite = [this](const QString&) {
            int left = failing_.load();
            while (left > 0 && !failing_.compare_exchange_weak(left, left - 1)) {
            }
            return left <= 0;
        };
        power_ = *powerOf(project_.projectBean);
        // The page opened on a stored project with one photo.
        auto first = pictureElement(randomPicture(), 0);
        remember(*first);
        delegate_.canvasElementManager().resetElementList({first});
        project_.saveProject(delegate_, true);
        delegate_.isElementPropertyChanged = false;
        delegate_.isElementListChanged = false;
    }

    void run(int steps) {
        for (int i = 0; i < steps; ++i) {
            const int what = int(random_.bounded(15));
            log_ << QString::number(what);
            act(what);
            const int events = int(random_.bounded(4));
            for (int e = 0; e < events; ++e) QCoreApplication::processEvents();
        }
        exitSave();
    }

    // Empty when all is well, else what went wrong and the steps that led there.
    QString check() {
        const Stored stored = readStored(folder_);
        const QString steps = QStringLiteral(" after ") + log_.join(QLatin1Char(' '));
        if (!stored.fault.isEmpty()) return QStringLiteral("does not open: ") + stored.fault + steps;
        if (powerOf(project_.projectBean) != power_) return QStringLiteral("power in memory") + steps;
        if (optionsSaved_ && powerOf(stored.bean) != power_) return QStringLiteral("power stored") + steps;
        const auto pictures = picturesOf(delegate_);
        if (exempt_) {
            // Left unsaved on purpose while the frame preview showed: what is stored is whole.
            for (const ElementBean& record : stored.records) {
                if (!record.imageOriginalUri) continue;
                const QImage onDisk(folder_ + QLatin1Char('/') + *record.imageOriginalUri);
                bool known = false;
                for (const QImage& had : history_[record.uuid.value_or(QString())])
                    known = known || samePixels(onDisk, had);
                if (!known)
                    return QStringLiteral("picture missing or foreign: ") + *record.imageOriginalUri + steps;
            }
            return {};
        }
        if (const QString fault = picturesMatch(folder_, stored.records, delegate_); !fault.isEmpty())
            return fault + steps;
        if (stored.records.size() != qsizetype(pictures.size()))
            return QStringLiteral("element count") + steps;
        for (const ElementBean& record : stored.records) {
            const auto element = pictures.find(record.uuid.value_or(QString()));
            if (element == pictures.end()) return QStringLiteral("unknown element stored") + steps;
            const ElementBean& live = *element->second->elementBean();
            if (record.left != live.left || record.imageFilter != live.imageFilter)
                return QStringLiteral("older element stored") + steps;
        }
        return {};
    }

    bool exempt() const { return exempt_; }

private:
    void act(int what) {
        auto& manager = delegate_.canvasElementManager();
        const auto pictures = picturesOf(delegate_);
        KXImageElement* some = nullptr;
        if (!pictures.empty()) {
            auto it = pictures.begin();
            std::advance(it, random_.bounded(int(pictures.size())));
            some = it->second;
        }
        switch (what) {
            case 0:
            case 1: {
                auto element = pictureElement(randomPicture(), random_.bounded(40));
                remember(*element);
                manager.addElement(element);
                break;
            }
            case 2:  // moved
                if (some)
                    manager.canvasElementControlManager().translateElement(shared(some),
                                                                           1 + random_.bounded(5), 0);
                break;
            case 3:  // cropped or erased: a new source picture in one record change
                if (some) {
                    some->originalImage = randomPicture();
                    remember(*some);
                    test::waitForFuture(
                        some->wrapChangeElementBeanAction([](ElementBean&) {}, {}, UndoType::none));
                }
                break;
            case 4:  // another filter (those of the native library, which a test leaves the picture to)
                if (some) {
                    const qint64 filter = std::array<qint64, 3>{4, 5, 7}[random_.bounded(3)];
                    test::waitForFuture(some->wrapChangeElementBeanAction(
                        [filter](ElementBean& bean) { bean.imageFilter = filter; }, {.parseCacheData = true},
                        UndoType::none));
                }
                break;
            case 5:  // the engraving layer's option edit
                power_ = 1 + random_.bounded(100);
                setPower(*project_.projectBean, power_);
                optionsSaved_ = false;
                trackSync(project_.saveProject(delegate_, false), true);
                break;
            case 6:  // the frame preview opens: an added element saved whole, then its own save
                preview_ = true;
                if (delegate_.isElementListChanged) {
                    if (trackSync(project_.saveProject(delegate_, true), false))
                        delegate_.isElementListChanged = false;
                }
                trackSync(project_.saveProject(delegate_, false), false);
                break;
            case 7:
                preview_ = false;
                break;
            case 8:
            case 9:
                idle();
                break;
            case 10:
                trackSync(project_.saveProject(delegate_, random_.bounded(2) == 0), false);
                break;
            case 11:
                trackAsync(project_.saveProjectAsync(delegate_, random_.bounded(2) == 0));
                break;
            case 12:
                failing_ = 1 + int(random_.bounded(3));
                break;
            case 13:
                failing_ = 0;
                break;
            default:
                QCoreApplication::processEvents();
                break;
        }
    }

    // The idle event of the design page.
    void idle() {
        if (!delegate_.isElementPropertyChanged && !delegate_.isElementListChanged) return;
        if (preview_) {
            delegate_.isElementPropertyChanged = false;
            delegate_.isElementListChanged = false;
            exempt_ = true;
            ++exemptEpoch_;
            return;
        }
        const quint64 change = delegate_.elementChangeCount;
        const int epoch = exemptEpoch_;
        const bool options = !optionsSaved_;
        const int optionsEpoch = optionsEpoch_;
        waits_.push_back(project_.saveProjectAsync(delegate_, true)
                             .then(&context_, [this, change, epoch, options,
                                               optionsEpoch](const std::optional<ProjectBean>& saved) {
                                 if (!saved) return;
                                 settled(epoch, options, optionsEpoch);
                                 if (delegate_.elementChangeCount == change) {
                                     delegate_.isElementPropertyChanged = false;
                                     delegate_.isElementListChanged = false;
                                 }
                             }));
    }

    // The program ends: running saves finish, then what changed is saved with its pictures.
    void exitSave() {
        failing_ = 0;
        project_.waitForSaves();
        for (const auto& wait : waits_) test::waitForFuture(wait);
        if (delegate_.isElementPropertyChanged || delegate_.isElementListChanged) {
            if (trackSync(project_.saveProject(delegate_, true), false)) {
                delegate_.isElementPropertyChanged = false;
                delegate_.isElementListChanged = false;
            }
        }
    }

    bool trackSync(const std::optional<ProjectBean>& saved, bool options) {
        if (saved) settled(exemptEpoch_, options || !optionsSaved_, optionsEpoch_);
        if (options) ++optionsEpoch_;
        return saved.has_value();
    }

    void trackAsync(QFuture<std::optional<ProjectBean>> saving) {
        const int epoch = exemptEpoch_;
        const int optionsEpoch = optionsEpoch_;
        waits_.push_back(
            saving.then(&context_, [this, epoch, optionsEpoch](const std::optional<ProjectBean>& saved) {
                if (saved) settled(epoch, true, optionsEpoch);
            }));
    }

    // A save asked at these epochs is on disk: it holds everything changed before it was asked.
    void settled(int epoch, bool options, int optionsEpoch) {
        if (epoch == exemptEpoch_) exempt_ = false;
        if (options && optionsEpoch == optionsEpoch_) optionsSaved_ = true;
    }

    QImage randomPicture() {
        return flat(1 + int(random_.bounded(4)), 1 + int(random_.bounded(4)),
                    0xff000000 | random_.generate());
    }

    void remember(KXImageElement& element) {
        history_[element.elementBean()->uuid.value_or(QString())].push_back(element.originalImage);
    }

    ElementPtr shared(KXImageElement* element) {
        for (const auto& e : delegate_.canvasElementManager().allSingleElements())
            if (e.get() == element) return e;
        return nullptr;
    }

    QRandomGenerator random_;
    QString folder_;
    CanvasDelegate delegate_;
    CanvasFolderProject& project_;
    QObject context_;
    std::atomic<int> failing_ = 0;
    bool preview_ = false;
    bool exempt_ = false;
    int exemptEpoch_ = 0;
    qint64 power_ = 0;
    bool optionsSaved_ = true;
    int optionsEpoch_ = 0;
    std::map<QString, std::vector<QImage>> history_;
    std::vector<QFuture<void>> waits_;
    QStringList log_;
};

TEST_F(SavePicturesTest, RandomInterleavingsKeepEveryPictureAndTheLastChange) {
    // Every save syncs its files to the disk; in memory, where there is such a folder, the thousand
    // sequences take seconds instead of half a minute.
    QTemporaryDir memory(QStringLiteral("/dev/shm/kx_save_interleavings-XXXXXX"));
    const QString base = memory.isValid() ? memory.path() : root();
    int whole = 0;
    CanvasFolderProject shared;
    for (quint32 seed = 1; seed <= 1000; ++seed) {
        const QString where = base + QStringLiteral("/s%1").arg(seed);
        QString fault;
        {
            SaveInterleaving sequence(shared, where, seed);
            sequence.run(4 + int(seed % 9));
            fault = sequence.check();
            if (!sequence.exempt()) ++whole;
        }
        ASSERT_EQ(fault.toStdString(), "") << "seed " << seed;
        QDir(where).removeRecursively();
    }
    // Most sequences end with everything saved, and are checked element by element.
    EXPECT_GT(whole, 500);
}

}  // namespace kx::savepictures
