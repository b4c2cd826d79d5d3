/*
 * Checks how project, layer, element, variable and material records are read from JSON and written
 * back. Golden files must come back byte for byte, while damaged input must raise a BeanJsonError
 * that tells the reason and, where it applies, the record and the key. A project keeps its layers
 * and elements as JSON texts inside its own JSON, so several tests go through both levels. The
 * later tests cover copies, which must equal a write followed by a read, and the defaults that new
 * elements take from the key-value store.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <limits>
#include <map>

#include "foundation/build_info.h"
#include "foundation/store/qvs_box.h"
#include "foundation/store/qvs_ex.h"
#include "project/bean/bean_json.h"
#include "project/bean/element_bean.h"
#include "project/bean/laser_options_bean.h"
#include "project/bean/materials_quality_bean.h"
#include "project/bean/project_bean.h"
#include "project/bean/variable_bean.h"
#include "project/tests/bean_test_support.h"

namespace kx {
namespace {

using Reason = BeanJsonError::Reason;

// Keeps the order in which the object yields its keys, so comparing the lists also compares the
// order of writing.
QStringList keysOf(const Json& json) {
    QStringList keys;
    for (const auto& item : json.items()) keys << QString::fromStdString(item.key());
    return keys;
}

using test::expectBeanError;

// The keys a reader insists on, in the order records are written.
const QStringList kElementRequiredKeys = {
    "flipX",
    "flipY",
    "id",
    "mtype",
    "paintStyle",
    "isVisible",
    "isLock",
    "fontSize",
    "charSpacing",
    "lineSpacing",
    "underline",
    "linethrough",
    "orientation",
    "isCompactText",
    "curvature",
    "side",
    "depth",
    "dashWidth",
    "dashGap",
    "imageFilter",
    "contrast",
    "brightness",
    "blackThreshold",
    "sealThreshold",
    "printsThreshold",
    "outlineThreshold",
    "reliefThreshold",
    "inverse",
    "gcodeLineSpace",
    "gcodeAngle",
    "gcodeOutline",
    "gcodeFillStep",
    "gcodeFillAngle",
    "isMesh",
    "sliceCount",
    "sliceHeight",
    "reliefStrength",
    "useLaserFrequency",
    "isCut",
};
// Compared as a list with what a new layer writes, so the order of these four matters, not just
// their presence.
const QStringList kLaserOptionsRequiredKeys = {"version", "bShow", "bSelect", "nCount"};

// The application's key-value store, opened in a temporary folder for one test.
class StoredDefaults : public ::testing::Test {
protected:
    // The store is a single object for the process, so it is opened for each test and closed again
    // in TearDown. The folder is a member and is removed after that, when the fixture is
    // destroyed, so the store is never left open on a deleted folder.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QvsBox::instance().open(dir_.path());
    }
    void TearDown() override { QvsBox::instance().close(); }

    QTemporaryDir dir_;
};

// Reading and writing must leave the bytes alone, which covers key order, indentation and the way
// numbers are printed. A field that is read but not written, or the other way round, shows up as a
// difference here.
TEST(ProjectRecords, GoldenFilesRoundTripByteForByte) {
    struct Case {
        const char* file;
        QByteArray (*roundTrip)(const QByteArray&);
    };
    const Case cases[] = {
        {"element_all_keys.json",
         [](const QByteArray& in) {
             return BeanJson::toJsonBytes(ElementBean::fromJson(BeanJson::parse(in, "test")).toJson());
         }},
        {"project_full.tqproject",
         [](const QByteArray& in) {
             return BeanJson::toJsonBytes(ProjectBean::fromJson(BeanJson::parse(in, "test")).toJson());
         }},
        {"project_minimal.tqproject",
         [](const QByteArray& in) {
             return BeanJson::toJsonBytes(ProjectBean::fromJson(BeanJson::parse(in, "test")).toJson());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray golden = test::readTestData(c.file);
        ASSERT_FALSE(golden.isEmpty());
        EXPECT_EQ(c.roundTrip(golden).toStdString(), golden.toStdString());
    }
}

TEST(ProjectRecords, EmbeddedLayersAndElementsRoundTripByteForByte) {
    const QByteArray golden = test::readTestData("project_full.tqproject");
    ASSERT_FALSE(golden.isEmpty());
    ProjectBean project = ProjectBean::fromJson(BeanJson::parse(golden, "test"));
    // The copy is taken before the setter runs, since the setter replaces the layer text it is
    // later compared with.
    const ProjectBean original = project;

    // Reads the layer text into records and writes them back; the text must come out the same
    // although it was built anew.
    project.setLaserOptionsList(project.laserOptionsList());
    EXPECT_EQ(project.laserOptions, original.laserOptions);

    const QList<ElementBean> elements = BeanJson::listFromJsonText<ElementBean>(*project.data);
    ASSERT_EQ(elements.size(), 2);
    EXPECT_EQ(BeanJson::listToJsonText(elements), *original.data);
    EXPECT_EQ(elements[1].variables->size(), 3);
    // The quotes and the line break are escaped twice in the file, once in the element list and
    // once in the project around it. They must come out as plain characters after both readings.
    EXPECT_EQ(elements[1].text, QStringLiteral("Hello \"laser\"\n第二行"));
}

TEST(ProjectRecords, NewRecordsWriteOnlyRequiredKeysAndTheirDefaults) {
    const ElementBean element;
    const Json json = element.toJson();
    QStringList expected = kElementRequiredKeys;
    // These four are written by a new element but are not demanded on reading, so they are not
    // part of the required list.
    expected << "uuid"
             << "eclevel"
             << "qrMaskPattern"
             << "textAlign";
    const QStringList keys = keysOf(json);
    // Compared as sets because the four extra keys are appended to the expected list here, which
    // says nothing about their place in the written record.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()), QSet<QString>(expected.begin(), expected.end()));
    EXPECT_EQ(json["id"], -1);
    EXPECT_EQ(json["mtype"], -1);
    EXPECT_EQ(json["qrMaskPattern"], -1);
    EXPECT_EQ(json["textAlign"], "left");
    EXPECT_EQ(json["eclevel"], "H");
    // The id is 32 lower-case hex digits without dashes, and each new element draws its own, as
    // the comparison with a second element shows.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(*element.uuid).hasMatch())
        << element.uuid->toStdString();
    EXPECT_NE(ElementBean().uuid, element.uuid);

    EXPECT_EQ(keysOf(LaserOptionsBean().toJson()), kLaserOptionsRequiredKeys);
    EXPECT_EQ(LaserOptionsBean().toJson()["version"], 1);
    EXPECT_EQ(BeanJson::toJsonString(ProjectBean().toJson()), QStringLiteral("{\n  \"version\": 2\n}"));
    // A variable has no required key, so a new one is written as an empty object.
    EXPECT_EQ(BeanJson::toJsonString(VariableBean().toJson()), QStringLiteral("{}"));
}

TEST(ProjectRecords, EachMissingRequiredKeyIsNamedInTheError) {
    struct Case {
        const char* record;
        Json full;
        QStringList requiredKeys;
        void (*read)(const Json&);
    };
    const Case cases[] = {
        {"ElementBean", ElementBean().toJson(), kElementRequiredKeys,
         [](const Json& json) { ElementBean::fromJson(json); }},
        {"LaserOptionsBean", LaserOptionsBean().toJson(), kLaserOptionsRequiredKeys,
         [](const Json& json) { LaserOptionsBean::fromJson(json); }},
        {"ProjectBean",
         ProjectBean().toJson(),
         {"version"},
         [](const Json& json) { ProjectBean::fromJson(json); }},
    };
    for (const Case& c : cases) {
        // The complete record must be readable first; after that, a failure can only come from the
        // one key that is changed.
        ASSERT_NO_THROW(c.read(c.full)) << c.record;
        for (const QString& key : c.requiredKeys) {
            SCOPED_TRACE(std::string(c.record) + "." + key.toStdString());
            // Starts from the full record for each key, so two changes never add up and the error
            // has to name exactly this key.
            Json missing = c.full;
            missing.erase(key.toStdString());
            BeanJsonError error = expectBeanError([&] { c.read(missing); });
            EXPECT_EQ(error.reason(), Reason::MissingKey);
            EXPECT_EQ(error.record(), c.record);
            EXPECT_EQ(error.key(), key.toStdString());
            EXPECT_NE(std::string(error.what()).find(key.toStdString()), std::string::npos);

            Json nulled = c.full;
            // A required key that is present but null counts as a wrong kind, not as missing. For
            // an optional key null means no value, as the number test below shows for name.
            nulled[key.toStdString()] = nullptr;
            EXPECT_EQ(expectBeanError([&] { c.read(nulled); }).reason(), Reason::WrongKind);
        }
    }
}

// Whole-number fields cut a fraction off toward zero, so 5.9 becomes 5 and -1.7 becomes -1, but
// they refuse text and booleans. 9007199254740993 is one more than 2 to the power of 53 and would
// change if it passed through a double. 18446744073709551615 fits an unsigned 64-bit number but
// not the signed field, so it is out of range.
TEST(ProjectRecords, NumbersAreCoercedByTheFieldKind) {
    struct Case {
        const char* name;
        const char* key;
        Json value;
        Json written;  // what the record writes back, or null when the read must fail
        // Applies only to cases that must fail; the ones that leave it out expect the wrong-kind
        // error.
        Reason reason = Reason::WrongKind;
    };
    const Case cases[] = {
        {"int from integer", "side", 5, 5},
        {"int from fraction truncates", "side", 5.9, 5},
        {"int from negative fraction truncates toward zero", "orientation", -1.7, -1},
        {"int keeps 64 bits", "id", 9007199254740993LL, 9007199254740993LL},
        {"optional int from fraction", "index", 2.5, 2},
        {"int beyond 64 bits", "id", 1e300, nullptr, Reason::OutOfRange},
        {"unsigned beyond 64 bits", "id", 18446744073709551615ULL, nullptr, Reason::OutOfRange},
        {"int from text", "side", "5", nullptr},
        {"int from bool", "depth", true, nullptr},
        {"double from integer", "fontSize", 12, 12.0},
        {"optional double from integer", "left", -3, -3.0},
        {"double from text", "fontSize", "12", nullptr},
        {"bool from number", "isCut", 1, nullptr},
        {"text from number", "name", 5, nullptr},
        {"optional text null is left out", "name", nullptr, nullptr},
        {"variables must be a list", "variables", Json::object(), nullptr},
        {"variable must be an object", "variables", Json::array({1}), nullptr, Reason::NotAnObject},
    };
    const Json base = ElementBean().toJson();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json json = base;
        json[c.key] = c.value;
        // A null in written normally marks a failing case. The one case whose input is null is
        // different: it must be read without an error and its key left out of the output.
        const bool nullOptional = c.value.is_null();
        if (c.written.is_null() && !nullOptional) {
            BeanJsonError error = expectBeanError([&] { ElementBean::fromJson(json); });
            EXPECT_EQ(error.reason(), c.reason);
            continue;
        }
        const Json out = ElementBean::fromJson(json).toJson();
        if (nullOptional) {
            EXPECT_FALSE(out.contains(c.key));
        } else {
            // Compares the printed text because 12 and 12.0 are equal as JSON numbers, and the
            // difference between a whole-number field and a double field would be lost.
            EXPECT_EQ(out[c.key].dump(), c.written.dump());
        }
    }
}

// A key this version does not know is lost once a record is read and saved again; it neither stops
// the read nor travels along.
TEST(ProjectRecords, UnknownKeysAreDroppedAndMalformedInputIsAnError) {
    Json json = LaserOptionsBean().toJson();
    json["futureKey"] = "x";
    EXPECT_FALSE(LaserOptionsBean::fromJson(json).toJson().contains("futureKey"));

    struct Case {
        const char* name;
        const char* text;
        Reason reason;
    };
    const Case cases[] = {
        {"not JSON", "{\"version\": 2,", Reason::Malformed},      {"empty", "", Reason::Malformed},
        {"a list", "[{\"version\": 2}]", Reason::NotAnObject},    {"a number", "2", Reason::NotAnObject},
        {"no version", "{\"data\": \"[]\"}", Reason::MissingKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BeanJsonError error =
            expectBeanError([&] { BeanJson::fromJsonText<ProjectBean>(QString::fromUtf8(c.text)); });
        EXPECT_EQ(error.reason(), c.reason);
        // The error names the record that was asked for even when the text is not JSON at all and
        // no record was begun.
        EXPECT_EQ(error.record(), "ProjectBean");
    }
}

// JSON has no form for NaN or infinity, so writing stops with an error that names the field
// instead of producing a file that cannot be read back.
TEST(ProjectRecords, NonFiniteNumbersAreRefusedOnWrite) {
    ElementBean element;
    element.width = std::nan("");
    EXPECT_EQ(expectBeanError([&] { element.toJson(); }).key(), "width");
    // Clearing the width first leaves fontSize as the only value that can cause the second error.
    element.width.reset();
    element.fontSize = INFINITY;
    EXPECT_EQ(expectBeanError([&] { element.toJson(); }).reason(), Reason::NotEncodable);
}

TEST(ProjectRecords, GetLaserOptionsFindsTheFirstLayerWithTheId) {
    LaserOptionsBean line;
    line.layerId = QStringLiteral("layerLine");
    line.printPower = 10;
    LaserOptionsBean fillA;
    fillA.layerId = QStringLiteral("layerFill");
    fillA.printPower = 20;
    // Same id as fillA but power 30 instead of 20, so the power that is returned shows which of
    // the two was found.
    LaserOptionsBean fillB = fillA;
    fillB.printPower = 30;

    struct Case {
        const char* name;
        std::optional<QList<LaserOptionsBean>> layers;
        const char* layerId;
        std::optional<qint64> expectedPower;
    };
    const Case cases[] = {
        {"no layers at all", std::nullopt, "layerFill", std::nullopt},
        {"empty list", QList<LaserOptionsBean>{}, "layerFill", std::nullopt},
        {"layer absent", QList<LaserOptionsBean>{line}, "layerFill", std::nullopt},
        {"layer present", QList<LaserOptionsBean>{line, fillA}, "layerFill", 20},
        {"first of two", QList<LaserOptionsBean>{line, fillA, fillB}, "layerFill", 20},
        {"ids are case sensitive", QList<LaserOptionsBean>{fillA}, "LayerFill", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectBean project;
        project.setLaserOptionsList(c.layers);
        // No list and an empty list are kept apart: nullopt leaves the project without a layer
        // text, while an empty list is stored as a text.
        EXPECT_EQ(project.laserOptions.has_value(), c.layers.has_value());
        const auto found = project.getLaserOptions(QString::fromUtf8(c.layerId));
        // Both sides must agree on whether there is a layer before its power is compared; when
        // neither has one, the case is done.
        ASSERT_EQ(found.has_value(), c.expectedPower.has_value());
        if (found) {
            EXPECT_EQ(found->printPower, c.expectedPower);
        }
    }
}

TEST(ProjectRecords, DamagedLayerTextIsAnError) {
    struct Case {
        const char* name;
        const char* text;
        Reason reason;
    };
    const Case cases[] = {
        {"not JSON", "[{", Reason::Malformed},
        {"an object", "{\"layerId\": \"layerFill\"}", Reason::NotAnObject},
        {"item not an object", "[1]", Reason::NotAnObject},
        {"item without version",
         "[{\"layerId\": \"layerFill\", \"bShow\": 0, \"bSelect\": 0, \"nCount\": 0}]", Reason::MissingKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectBean project;
        // Writes the text directly instead of through setLaserOptionsList, which is how a damaged
        // file would arrive. Nothing is checked at this point; the error comes when the layers are
        // looked up.
        project.laserOptions = QString::fromUtf8(c.text);
        // The last case has the wanted id but lacks a version, so a matching layer does not excuse
        // a missing required key.
        EXPECT_EQ(expectBeanError([&] { project.getLaserOptions(QStringLiteral("layerFill")); }).reason(),
                  c.reason);
    }
}

TEST(ProjectRecords, ChangingAReturnedLayerListNeedsSettingItBack) {
    ProjectBean project = ProjectBean::createNew(0);
    // The list is built from the stored text and belongs to the caller. Changing nCount here
    // leaves the project at 0 until the list is set back, which writes the text again.
    auto layers = project.laserOptionsList();
    (*layers)[0].nCount = 5;
    EXPECT_EQ(project.getLaserOptions(QStringLiteral("layerLine"))->nCount, 0);
    project.setLaserOptionsList(layers);
    EXPECT_EQ(project.getLaserOptions(QStringLiteral("layerLine"))->nCount, 5);
    // Setting no list removes the layer text altogether.
    project.setLaserOptionsList(std::nullopt);
    EXPECT_FALSE(project.laserOptions.has_value());
}

TEST(ProjectRecords, NewProjectHasThreeDefaultLayers) {
    const qint64 now = 1734000000123;
    const ProjectBean project = ProjectBean::createNew(now);
    EXPECT_EQ(project.version, 2);
    // A new project takes the caller's time for both stamps, so they start out equal.
    EXPECT_EQ(project.createTime, now);
    EXPECT_EQ(project.updateTime, now);
    // The text is "iOS ", the version, a space and the build number. It is put together from the
    // same functions here, so a new version does not break the test.
    EXPECT_EQ(project.platform, QStringLiteral("iOS ") + appVersionName() + " " + appBuildNumber());

    struct Layer {
        const char* id;
        qint64 dpi;
    };
    // Gives the order of the layers as well as their values. Only the id and the dpi differ: 20
    // for the line layer and 13 for the other two.
    const Layer expected[] = {{"layerLine", 20}, {"layerFill", 13}, {"layerPicture", 13}};
    const auto layers = project.laserOptionsList();
    ASSERT_TRUE(layers.has_value());
    // The loop indexes three layers, so a different count has to end the test first.
    ASSERT_EQ(layers->size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].id);
        const LaserOptionsBean& layer = (*layers)[i];
        EXPECT_EQ(layer.layerId, QString::fromUtf8(expected[i].id));
        EXPECT_EQ(layer.version, 1);
        EXPECT_EQ(layer.bShow, 0);
        EXPECT_EQ(layer.bSelect, 0);
        EXPECT_EQ(layer.nCount, 0);
        EXPECT_EQ(layer.printDepth, 400);
        EXPECT_EQ(layer.printPower, 100);
        EXPECT_EQ(layer.dpi, expected[i].dpi);
    }
    // Stored as indented JSON text, like every JSON text the program writes.
    EXPECT_TRUE(project.laserOptions->startsWith(QStringLiteral("[\n  {\n    \"layerId\": \"layerLine\",")));
}

// Material rows are stricter than elements: a depth of 40.5 is refused instead of cut to 40, and
// so is 40.0, because it is written as a fraction. An absent or null depth is no error and reads
// as no value.
TEST(ProjectRecords, MaterialRowsAcceptOnlyWholeIntegers) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<qint64> depth;
        bool readable;
    };
    const Case cases[] = {
        {"integer", R"({"name":"wood","layerId":"layerFill","dpiScale":13,"depth":40,"power":100,"key":"w"})",
         40, true},
        {"fraction", R"({"depth":40.5})", std::nullopt, false},
        {"integral fraction", R"({"depth":40.0})", std::nullopt, false},
        {"text", R"({"depth":"40"})", std::nullopt, false},
        {"absent", R"({"name":"wood"})", std::nullopt, true},
        {"null", R"({"depth":null})", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.readable) {
            const BeanJsonError error = expectBeanError(
                [&] { BeanJson::fromJsonText<MaterialsQualityBean>(QString::fromUtf8(c.text)); });
            // The depth is the one field at fault in these rows, and the error must say so.
            EXPECT_EQ(error.key(), "depth");
            continue;
        }
        const auto row = BeanJson::fromJsonText<MaterialsQualityBean>(QString::fromUtf8(c.text));
        EXPECT_EQ(row.depth, c.depth);
    }
}

// copyWithJson gives what saving and reading back would give. Fields that are not saved therefore
// fall back to their defaults: strokeWidth 3 becomes unset and outlineWidth 2 becomes 1.
TEST(ProjectRecords, CopyKeepsTheSavedFormAndTheVariableCount) {
    const QByteArray golden = test::readTestData("element_all_keys.json");
    const ElementBean original = ElementBean::fromJson(BeanJson::parse(golden, "test"));
    ElementBean source = original;
    source.strokeWidth = 3.0;
    source.outlineWidth = 2.0;

    ElementBean copy = source.copyWithJson();
    // Matches the golden file although the source was changed, since neither changed field is part
    // of the saved form.
    EXPECT_EQ(BeanJson::toJsonBytes(copy.toJson()), golden);
    ASSERT_TRUE(copy.variables.has_value());
    EXPECT_EQ(copy.variables->size(), 3);
    // Fields that are never saved do not travel with a copy either.
    EXPECT_FALSE(copy.strokeWidth.has_value());
    EXPECT_EQ(copy.outlineWidth, 1.0);

    // Changing the copy's list and text must not reach the source, which still has three variables
    // and its first text afterwards.
    copy.variables->append(VariableBean{});
    copy.text = QStringLiteral("changed");
    EXPECT_EQ(source.variables->size(), 3);
    EXPECT_EQ(source.text, original.text);
}

// A copy holds what the saved form gives back, also for texts UTF-8 cannot carry as they are and for
// numbers JSON cannot carry at all.
TEST(ProjectRecords, CopyIsWhatTheSavedFormGivesBack) {
    // Half of a surrogate pair on its own has no UTF-8 form, so it cannot survive a save
    // unchanged. The arrays have no closing zero, which is why fromUtf16 is given their lengths.
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    const char16_t trailing[] = {u'a', 0xDC00};
    // Low half first, then high half: two lone units, not a pair, although both halves are there.
    const char16_t reversed[] = {0xDE00, 0xD83D};
    const char16_t highAtEnd[] = {u'x', 0xD83D};
    struct Case {
        const char* name;
        QString text;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("G90\nG1X1S20\n")},
        {"pair", QStringLiteral("a\U0001F600b")},
        {"leading byte-order mark", QString(QChar(0xFEFF)) + QStringLiteral("text")},
        {"lone high surrogate", QString::fromUtf16(lone, 3)},
        {"lone low surrogate", QString::fromUtf16(trailing, 2)},
        {"reversed pair", QString::fromUtf16(reversed, 2)},
        {"high surrogate at the end", QString::fromUtf16(highAtEnd, 2)},
        {"empty", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementBean source;
        source.data = c.text;
        source.text = c.text;
        source.angle = -0.0;
        // Not part of the saved form, so a plain field-by-field copy would keep the 2.0 and fail
        // the comparison below.
        source.strokeWidth = 2.0;
        const ElementBean copy = source.copyWithJson();
        // The real write and read serve as the reference, so whatever they do to an odd text, the
        // copy has to do as well.
        EXPECT_TRUE(copy == ElementBean::fromJson(source.toJson()));
    }

    ElementBean infinite;
    infinite.fontSize = std::numeric_limits<double>::infinity();
    // A copy fails in the same way as a save would, so a caller that copies a record must expect
    // the error for a number JSON cannot hold.
    EXPECT_EQ(expectBeanError([&] { infinite.copyWithJson(); }).reason(), Reason::NotEncodable);
}

// Undo steps copy records: a long text is shared with the copy instead of printed again, and stays
// the copy's own once either side changes.
TEST(ProjectRecords, CopySharesALongTextUntilChanged) {
    ElementBean source;
    source.mtype = ElementKind::gcode;
    // Eight characters a thousand times over, which gives the 8000 checked below.
    source.data = QStringLiteral("G1X1S20\n").repeated(1000);
    ElementBean copy = source.copyWithJson();
    // Equal addresses mean that both strings use one buffer. constData is needed for this: data()
    // on a string that may be changed would first give it a buffer of its own.
    EXPECT_EQ(copy.data->constData(), source.data->constData());

    // The append makes the copy leave the shared buffer, so the source keeps its length and its
    // last line.
    copy.data->append(QStringLiteral("M5\n"));
    EXPECT_EQ(source.data->size(), 8000);
    EXPECT_TRUE(source.data->endsWith(QStringLiteral("S20\n")));
    // The same from the other side: the source now begins with X, while the copy still begins with
    // G1X1.
    source.data->replace(0, 1, QStringLiteral("X"));
    EXPECT_TRUE(copy.data->startsWith(QStringLiteral("G1X1")));
}

// A shape counts as a single line when it is of the line kind or when one side is exactly zero. An
// unknown size is not a zero size, so a rectangle without width and height is not a line.
TEST(ProjectRecords, SingleLineMeansALineOrAZeroSide) {
    struct Case {
        const char* name;
        qint64 mtype;
        std::optional<double> width;
        std::optional<double> height;
        bool expected;
    };
    const Case cases[] = {
        {"line", ElementKind::line, 10.0, 1.0, true},
        {"rectangle of width 0", ElementKind::rectangle, 0.0, 10.0, true},
        {"rectangle of height 0", ElementKind::rectangle, 10.0, 0.0, true},
        {"rectangle", ElementKind::rectangle, 10.0, 10.0, false},
        {"size unknown", ElementKind::rectangle, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementBean bean;
        bean.mtype = c.mtype;
        bean.width = c.width;
        bean.height = c.height;
        EXPECT_EQ(bean.isSingleLine(), c.expected);
    }
}

// The thresholds are looked up when an element is constructed. With nothing stored they are 128
// and the slice height is 0.1; an element that already exists is not changed by later puts.
TEST_F(StoredDefaults, NewElementsTakeTheUsersLastThresholds) {
    const ElementBean plain;
    EXPECT_EQ(plain.blackThreshold, 128);
    EXPECT_EQ(plain.sealThreshold, 128);
    EXPECT_EQ(plain.printsThreshold, 128);
    EXPECT_EQ(plain.sliceHeight, 0.1);

    qvsPut(QStringLiteral("lastBWThreshold"), 90);
    // Whole numbers and fractions are both accepted from the store: 90 is put as an integer and
    // 91.5 as a double.
    qvsPut(QStringLiteral("lastSealThreshold"), 91.5);
    qvsPut(QStringLiteral("lastPrintThreshold"), 92);
    qvsPut(QStringLiteral("minSliceHeight"), 0.3);
    const ElementBean remembered;
    EXPECT_EQ(remembered.blackThreshold, 90);
    EXPECT_EQ(remembered.sealThreshold, 91.5);
    EXPECT_EQ(remembered.printsThreshold, 92);
    EXPECT_EQ(remembered.sliceHeight, 0.3);

    // A value of another kind is ignored rather than breaking every new element.
    qvsPut(QStringLiteral("lastBWThreshold"), QStringLiteral("dark"));
    // The stored text cannot serve as a number, so the threshold goes back to 128 and not to the
    // 90 stored before it.
    EXPECT_EQ(ElementBean().blackThreshold, 128);

    // A saved element keeps its own values whatever the store holds now.
    const ElementBean read = ElementBean::fromJson(plain.toJson());
    EXPECT_EQ(read.blackThreshold, 128);
    // The store still holds 0.3 for new elements, so 0.1 can only come from the saved record.
    EXPECT_EQ(read.sliceHeight, 0.1);
}

}  // namespace
}  // namespace kx
