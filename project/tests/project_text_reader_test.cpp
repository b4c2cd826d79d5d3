#include "project/bean/project_text_reader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "canvas/core/canvas_delegate.h"
#include "canvas/manager/canvas_element_manager.h"
#include "foundation/error/read_stopped.h"
#include "foundation/startup/program_end.h"
#include "foundation/tests/temp_root.h"
#include "foundation/util/huge_pages.h"
#include "project/bean/bean_json.h"
#include "project/io/canvas_folder_project.h"
#include "project/tests/project_test_support.h"

namespace kx {
namespace {

// A record as a save writes it, with `extra` members after its own (a repeated key's last value is
// the one read), without the keys in `drop`, its keys reversed when asked.
std::string recordText(const std::string& extra = {}, const std::vector<std::string>& drop = {},
                       bool reversed = false) {
    ElementBean bean = test::rectangleRecord(3);
    bean.left = 1.25;
    bean.name = QStringLiteral("square");
    const Json json = bean.toJson();
    Json kept = Json::object();
    for (const auto& [key, value] : json.items())
        if (std::find(drop.begin(), drop.end(), key) == drop.end()) kept[key] = value;
    if (reversed) {
        Json backwards = Json::object();
        for (auto it = kept.rbegin(); it != kept.rend(); ++it) backwards[std::string(it.key())] = *it;
        kept = backwards;
    }
    std::string text = kept.dump();
    if (!extra.empty()) text.insert(text.size() - 1, ", " + extra);
    return text;
}

// A project file whose "data" holds `records` as its text, after the `before` members.
std::string project(const std::string& records, const std::string& before = R"("version": 2)") {
    return "{" + before + R"(, "data": )" + Json(records).dump() + "}";
}

std::string oneRecord(const std::string& extra, const std::vector<std::string>& drop = {}) {
    return project("[" + recordText(extra, drop) + "]");
}

// What a read gives: the project and its records as printed, or the error.
std::string outcome(const std::function<std::pair<ProjectBean, QList<ElementBean>>()>& read) {
    try {
        const auto [bean, records] = read();
        return BeanJson::toJsonBytes(bean.toJson()).toStdString() + "\n" +
               BeanJson::listToJsonText(records).toStdString();
    } catch (const BeanJsonError& error) {
        return "error " + std::to_string(int(error.reason())) + ": " + error.what();
    }
}

// Every field reads through the fast reader as it does through the general one, value for value and
// error for error; the fast decoder alone reads what it takes, and only a text it does not take is
// decoded again.
TEST(ProjectTextReader, ReadsEveryFieldAsTheGeneralReaderDoes) {
    struct Case {
        const char* name;
        std::string text;
        bool fast;
    };
    const std::string escapes = R"("a\"b\\c\/d\b\f\n\r\t\u0041\u00e9\u4e2d\ud83d\ude00 \u0000z")";
    const Case cases[] = {
        {"a record as saved", project("[" + recordText() + "," + recordText() + "]"), true},
        {"keys in another order", project("[" + recordText({}, {}, true) + "]"), true},
        {"exponents and fractions",
         oneRecord(R"("left": 1.5e3, "top": -2E-2, "width": 0.1, "height": 1e-400, "angle": 12E+1)"), true},
        {"doubles at the bottom of the range",
         oneRecord(R"("left": 4.9e-324, "top": 2.4703282292062328e-324, "width": 2.2250738585072011e-308)"),
         true},
        {"negative zero, as integer and as double", oneRecord(R"("left": -0, "top": -0.0, "id": -0)"), true},
        {"the ends of the integer range",
         oneRecord(
             R"("id": 9223372036854775807, "mtype": -9223372036854775808, "left": 18446744073709551615)"),
         true},
        {"integer fields keep a double's integer part",
         oneRecord(R"("id": 12.9, "side": -3.7, "depth": 1e3)"), true},
        {"escapes and characters beyond ASCII",
         oneRecord(R"("name": )" + escapes + R"(, "text": "中文 é 😀")"), true},
        {"a byte-order mark leading a text",
         oneRecord("\"text\": \"\xEF\xBB\xBFhead\", \"fill\": \"\\ufeffx\""), true},
        {"nulls of optional fields",
         oneRecord(
             R"("left": null, "name": null, "variables": null, "qrMaskPattern": null, "eclevel": null)"),
         true},
        {"unknown keys of any shape", oneRecord(R"("zzz": [1, {"a": [null, true]}], "other": "x")"), true},
        {"a repeated key keeps its last value",
         oneRecord(R"("name": "first", "fontSize": 7, "name": "second")"), true},
        {"variables", oneRecord(R"("variables": [{}, {"x": 1}])"), true},
        {"no records", project("[]"), true},
        {"no data", R"({"version": 2, "data": null})", true},
        {"a project without data", R"({"version": 2, "file_name": "p"})", true},
        {"a repeated data key",
         "{\"version\": 2, \"data\": \"[]\", \"data\": " + Json("[" + recordText() + "]").dump() + "}", true},
        {"strings after the records' text",
         R"({"version": 2, "data": )" + Json("[" + recordText() + "]").dump() + R"(, "zzz": "after"})", true},
        // Read by the general decoder alone.
        {"an integer beyond 64 bits is a double", oneRecord(R"("left": 18446744073709551616)"), false},
        {"an integer field beyond its range", oneRecord(R"("id": 9223372036854775808)"), false},
        {"a double beyond an integer field's range", oneRecord(R"("id": 1e19)"), false},
        {"a number beyond a double", oneRecord(R"("left": 1e400)"), false},
        {"a number beyond a double under an unknown key", oneRecord(R"("zzz": [-1e999999])"), false},
        {"a lone surrogate", oneRecord(R"("name": "\ud800")"), false},
        {"a control character in a text", oneRecord("\"name\": \"a\x01b\""), false},
        {"a number with a leading zero", oneRecord(R"("zzz": 01)"), false},
        {"a nesting deeper than the fast decoder takes",
         oneRecord("\"zzz\": " + std::string(3000, '[') + std::string(3000, ']')), false},
        {"null for a required field", oneRecord(R"("fontSize": null)"), false},
        {"a text for a number", oneRecord(R"("left": "1")"), false},
        {"a number for a flag", oneRecord(R"("flipX": 1)"), false},
        {"a number for a text", oneRecord(R"("name": 5)"), false},
        {"a flag for an integer", oneRecord(R"("id": true)"), false},
        {"an object for a list", oneRecord(R"("variables": {})"), false},
        {"a number in a list of records", oneRecord(R"("variables": [1])"), false},
        {"a missing required key", oneRecord({}, {"id"}), false},
        {"another missing required key", oneRecord({}, {"isCut"}), false},
        {"records that are not JSON", project("[" + recordText(R"("left": tru)") + "]"), false},
        {"a record that is not an object", project("[" + recordText() + ", 1]"), false},
        {"records that are not a list", project(recordText()), false},
        {"data that is not a text", R"({"version": 2, "data": 5})", false},
        {"a project field of the wrong kind", project("[]", R"("version": "2")"), false},
        {"a project without its version", R"({"data": "[]"})", false},
        {"a project that is not JSON", R"({"version": 2,})", false},
        {"a project that is not an object", "[]", false},
        {"trailing text", R"({"version": 2} x)", false},
        {"a byte-order mark before the project", "\xEF\xBB\xBF{\"version\": 2}", false},
        {"nothing", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = QByteArray::fromStdString(c.text);
        const std::string general = outcome([&] {
            ProjectBean bean = ProjectBean::fromJson(BeanJson::parse(text, ProjectBean::kRecordName));
            QList<ElementBean> records;
            if (bean.data) records = BeanJson::listFromJsonText<ElementBean>(*bean.data);
            return std::make_pair(bean, records);
        });
        BeanJson::parseCounts() = {};
        const std::string fast = outcome([&] {
            ProjectTextReader reader;
            ProjectBean bean = reader.readProject(text);
            return std::make_pair(bean, reader.readRecords());
        });
        EXPECT_EQ(fast, general);
        EXPECT_EQ(BeanJson::parseCounts().general == 0, c.fast) << general;
        EXPECT_EQ(BeanJson::parseCounts().fromUtf16, 0u);
    }
}

// A large design's records' text is decoded a piece of some MB at a time, the program's end looked
// at between pieces: cut between records wherever a save laid them out, the pieces read as the whole
// text does, value for value and error for error, and a text cut where a piece does not decode is
// read whole.
TEST(ProjectTextReader, ALargeRecordsTextIsReadInPiecesAsTheWholeReads) {
    const std::size_t pieceBytes = ProjectTextReader::pieceBytes();
    ProjectTextReader::pieceBytes() = 16 << 10;
    QList<ElementBean> records;
    for (int i = 0; i < 90; ++i) {
        ElementBean record = test::rectangleRecord(3);
        record.name = QString(1000 + 50 * i, QChar(u'a' + i % 26));
        record.left = 0.1 * i;
        records.append(record);
    }
    const std::string saved = BeanJson::listToJsonText(records).toStdString();
    ASSERT_GT(saved.size(), std::size_t(200) << 10);
    std::string damaged = saved;
    damaged.replace(damaged.rfind("\"left\": "), 8, "\"left\": \"x\", \"y\": ");
    struct Case {
        const char* name;
        std::string records;
        bool fast;
    };
    const Case cases[] = {
        {"as a save lays them out", saved, true},
        {"a damaged record in the last piece", damaged, false},
        // One line: no place to cut, so the whole text is one piece.
        {"another layout", Json::parse(saved).dump(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = QByteArray::fromStdString(project(c.records));
        const std::string general = outcome([&] {
            ProjectBean bean = ProjectBean::fromJson(BeanJson::parse(text, ProjectBean::kRecordName));
            return std::make_pair(bean, BeanJson::listFromJsonText<ElementBean>(*bean.data));
        });
        BeanJson::parseCounts() = {};
        std::vector<std::size_t> pieces;
        ProjectTextReader::pieceHook() = [&](std::size_t bytes) { pieces.push_back(bytes); };
        const std::string fast = outcome([&] {
            ProjectTextReader reader;
            ProjectBean bean = reader.readProject(text);
            return std::make_pair(bean, reader.readRecords());
        });
        ProjectTextReader::pieceHook() = nullptr;
        EXPECT_EQ(fast, general);
        EXPECT_EQ(BeanJson::parseCounts().general == 0, c.fast);
        // Each piece some records past its size.
        if (c.records == saved) {
            EXPECT_GE(pieces.size(), 8u);
            for (const std::size_t bytes : pieces) EXPECT_LE(bytes, std::size_t(32) << 10);
        }
    }

    // A close between two pieces ends the read there.
    const QByteArray text = QByteArray::fromStdString(project(saved));
    ProjectTextReader reader;
    reader.readProject(text);
    int pieces = 0;
    ProjectTextReader::pieceHook() = [&](std::size_t) {
        ++pieces;
        ProgramEnd::raise();
    };
    EXPECT_THROW(reader.readRecords(), ReadStopped);
    ProjectTextReader::pieceHook() = nullptr;
    ProgramEnd::lowerForTesting();
    ProjectTextReader::pieceBytes() = pieceBytes;
    EXPECT_EQ(pieces, 1);
}

// A file that is nearly all its records' text is decoded around that string, which is unescaped a
// piece at a time, the program's end looked at between pieces: values and errors are the whole
// decode's, wherever the pieces are cut (inside runs of backslashes, beside characters of several
// bytes and escaped surrogate pairs), and a file the road cannot take is decoded whole.
TEST(ProjectTextReader, AFileOfOneLongStringIsDecodedAroundItInPieces) {
    const std::size_t pieceBytes = ProjectTextReader::pieceBytes();
    ProjectTextReader::pieceBytes() = 4 << 10;
    QList<ElementBean> records;
    for (int i = 0; i < 40; ++i) {
        ElementBean record = test::rectangleRecord(3);
        // Quotes and backslashes are escaped twice in the file, into runs of up to seven backslashes.
        record.name = QString(200 + 37 * i, QChar(u'a' + i % 26)) + QStringLiteral("\\\"\\\\\"中é😀") +
                      QString(i % 9, u'\\') + QStringLiteral("\"");
        record.left = 0.1 * i;
        records.append(record);
    }
    const std::string saved = BeanJson::listToJsonText(records).toStdString();
    const std::string file = project(saved);
    ASSERT_GT(file.size(), std::size_t(64) << 10);
    // The same file with its characters beyond ASCII written as escapes of the file's string.
    std::string escaped = file;
    for (const auto& [raw, escape] : {std::pair<std::string, std::string>{"😀", R"(\ud83d\ude00)"},
                                      {"中", R"(\u4e2d)"},
                                      {"é", R"(\u00e9)"}})
        for (std::size_t at = escaped.find(raw); at != std::string::npos; at = escaped.find(raw, at))
            escaped.replace(at, raw.size(), escape);
    // The file with `what` put between two letters of a name halfway through its records.
    const auto withinRecords = [&](const std::string& what) {
        std::string changed = file;
        changed.insert(changed.find("mmmm") + 1, what);
        return changed;
    };
    const std::string longName = Json(std::string(8 << 10, 'n')).dump();
    const std::string standIn = R"("kx-long-string")";
    struct Case {
        const char* name;
        std::string text;
        bool fast;
        // Whether the file's string is decoded in pieces before the file's end is reached.
        bool inPieces;
    };
    const Case cases[] = {
        {"as a save writes it", file, true, true},
        {"characters written as escapes", escaped, true, true},
        {"members after the records' text",
         file.substr(0, file.size() - 1) + R"(, "platform": "p", "zzz": [1, "x"]})", true, true},
        {"a repeated data key, the long one last", R"({"data": "[]", )" + file.substr(1), true, true},
        {"a string ending in a backslash before it", R"({"platform": "p\\", )" + file.substr(1), true, true},
        // Decoded whole.
        {"a long string under another key", project("[]", R"("version": 2, "platform": )" + longName), true,
         false},
        {"two long strings", R"({"platform": )" + longName + ", " + file.substr(1), true, false},
        {"the long string repeated, the short one last",
         file.substr(0, file.size() - 1) + R"(, "data": "[]"})", true, true},
        {"the stand-in elsewhere", project(saved, R"("version": 2, "platform": )" + standIn), true, true},
        {"the stand-in in a list", project(saved, R"("version": 2, "zzz": [)" + standIn + "]"), true, true},
        // The long string is a key: the records' text is the stand-in itself, which is no list.
        {"the records' text as a key, the stand-in as the data",
         R"({"version": 2, "data": )" + standIn + ", " + Json(saved).dump() + ": 1}", false, true},
        // Refused by the fast decoders, read by the general one.
        {"a lone surrogate", withinRecords(R"(\ud800)"), false, true},
        {"an unknown escape", withinRecords(R"(\x)"), false, true},
        {"a control character", withinRecords("\x01"), false, true},
        {"a byte that is not UTF-8", withinRecords("\xff"), false, true},
        {"the file ends inside it", file.substr(0, file.size() - 40), false, false},
        {"the rest of the file is not JSON", file.substr(0, file.size() - 1) + ",}", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = QByteArray::fromStdString(c.text);
        const std::string general = outcome([&] {
            ProjectBean bean = ProjectBean::fromJson(BeanJson::parse(text, ProjectBean::kRecordName));
            QList<ElementBean> list;
            if (bean.data) list = BeanJson::listFromJsonText<ElementBean>(*bean.data);
            return std::make_pair(bean, list);
        });
        BeanJson::parseCounts() = {};
        std::size_t pieces = 0;
        const std::string fast = outcome([&] {
            ProjectTextReader reader;
            ProjectTextReader::pieceHook() = [&](std::size_t bytes) {
                ++pieces;
                EXPECT_LE(bytes, std::size_t(8) << 10);
            };
            ProjectBean bean = reader.readProject(text);
            ProjectTextReader::pieceHook() = nullptr;
            return std::make_pair(bean, reader.readRecords());
        });
        ProjectTextReader::pieceHook() = nullptr;
        EXPECT_EQ(fast, general);
        EXPECT_EQ(BeanJson::parseCounts().general == 0, c.fast) << general;
        EXPECT_EQ(pieces >= 4, c.inPieces) << pieces;
    }

    // A close between two pieces of the file's string ends the read there.
    ProjectTextReader reader;
    int pieces = 0;
    ProjectTextReader::pieceHook() = [&](std::size_t) {
        ++pieces;
        ProgramEnd::raise();
    };
    EXPECT_THROW(reader.readProject(QByteArray::fromStdString(file)), ReadStopped);
    ProjectTextReader::pieceHook() = nullptr;
    ProgramEnd::lowerForTesting();
    ProjectTextReader::pieceBytes() = pieceBytes;
    EXPECT_EQ(pieces, 1);
}

class ProjectTextRestore : public TempRootTest {
protected:
    // A stored project of these records, as the restore finds it; its folder.
    QString storeProject(const std::string& records) {
        const QString folder = root() + QStringLiteral("/.project");
        EXPECT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/.tqproject"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(project(records)));
        return folder;
    }
};

// The restore decodes the file's text and the records' text once each, the file where it lies, the
// records from where the first decode unescaped them, a piece at a time: a large design's records are
// hundreds of MB, and each further decode or whole copy of them, UTF-16 or not, costs seconds and as
// much memory.
TEST_F(ProjectTextRestore, EachTextIsDecodedOnceAndNeverAsUtf16) {
    CanvasDelegate delegate;
    delegate.canvasElementManager().resetElementList(
        {test::rectElement(0, QStringLiteral("first")), test::rectElement(20, QStringLiteral("second"))});
    CanvasFolderProject writer;
    ASSERT_TRUE(writer.saveProject(delegate));

    BeanJson::parseCounts() = {};
    const quint64 madeBefore = ProjectTextReader::recordsTextsMadeOnThisThread();
    const auto read = CanvasFolderProject::readProjectFolder(root() + QStringLiteral("/.project"));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->elements.size(), 2u);
    EXPECT_EQ(BeanJson::parseCounts().texts, 2u);
    EXPECT_EQ(BeanJson::parseCounts().general, 0u);
    EXPECT_EQ(BeanJson::parseCounts().fromUtf16, 0u);
    EXPECT_EQ(BeanJson::parseCounts().copied, 0u);
    // Nor is the records' text made UTF-16 for the record: the file this version wrote keeps it.
    EXPECT_EQ(ProjectTextReader::recordsTextsMadeOnThisThread() - madeBefore, 0u);
    EXPECT_TRUE(read->stored);
    EXPECT_FALSE(read->bean.data);
}

// A large design's read writes its file's text into fresh memory: in pages of 4 KB, the faults alone
// took a third of the read. The text's buffer asks for huge pages; the decoder's memory is the
// library's own, which the records' decode reuses from piece to piece.
TEST_F(ProjectTextRestore, ALargeTextIsReadIntoHugePages) {
    // Few records, each with a long name: the text is large, its records quick to make.
    ElementBean named = test::rectangleRecord(3);
    named.name = QString(100000, u'n');
    const std::string record = named.toJson().dump();
    std::string records = "[";
    for (int i = 0; records.size() < (std::size_t(6) << 20); ++i) records += (i ? "," : "") + record;
    records += "]";
    const QString folder = storeProject(records);

    std::map<std::string, std::size_t> advised;
    std::size_t began = 0;
    CanvasFolderProject::readStepHook() = [&](const char* step, bool ended) {
        if (ended) advised[step] = HugePages::advisedOnThisThread() - began;
        began = HugePages::advisedOnThisThread();
    };
    const auto read = CanvasFolderProject::readProjectFolder(folder);
    CanvasFolderProject::readStepHook() = nullptr;
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->elements.empty());
    EXPECT_GE(advised["file"], std::size_t(2) << 20);
}

// A file laid out otherwise than this version writes it tells a save nothing: the record then holds
// its records' text, as the general reader gives it.
TEST_F(ProjectTextRestore, AFileLaidOutOtherwiseLeavesTheRecordsTextToTheRecord) {
    const std::string records = "[" + recordText() + "]";
    const QString folder = storeProject(records);
    const auto read = CanvasFolderProject::readProjectFolder(folder);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->elements.size(), 1u);
    EXPECT_FALSE(read->stored);
    EXPECT_EQ(read->bean.data, QString::fromStdString(records));
}

}  // namespace
}  // namespace kx
