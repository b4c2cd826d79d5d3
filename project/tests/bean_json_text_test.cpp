/*
 * Checks how project, element and layer records are read from JSON text and written back as JSON
 * text. Reading tests feed text through BeanJson into a record and compare either the value that
 * arrives or the BeanJsonError that is thrown. Writing tests compare bytes against one of three
 * references: fixed strings, the JSON library's own dump, or the text of the record's toJson tree,
 * which the direct printers have to match. The tests share no state, and the random doubles come
 * from fixed seeds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "project/bean/bean_json.h"
#include "project/bean/element_bean.h"
#include "project/bean/laser_options_bean.h"
#include "project/bean/project_bean.h"
#include "project/tests/bean_test_support.h"

namespace kx {
namespace {

using Reason = BeanJsonError::Reason;
using test::expectBeanError;

// Passes the size explicitly, so a zero byte inside the string does not end the conversion early.
QString text(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string elementText(const Json& element) {
    return BeanJson::toJsonBytes(element).toStdString();
}

// Doubles as records hold them, drawn from the seed: every other one a length typed or computed in
// millimetres (a mantissa of at most `largest` with up to `decimals` decimals), the others any finite
// bit pattern.
std::vector<double> someDoubles(std::uint64_t seed, int count, int decimals, long long largest) {
    // A fixed seed lets a failing value come up again on the next run with the same standard
    // library.
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> places(0, decimals);
    std::uniform_int_distribution<long long> mantissa(-largest, largest);
    std::vector<double> values;
    for (int i = 0; i < count; ++i) {
        double value;
        if (i % 2 == 0) {
            // For example, mantissa -38484016752 with 7 places gives -3848.4016752. Dividing by a
            // power of ten yields the double closest to a short decimal, which is the kind of
            // value whose shortest text matters.
            value = static_cast<double>(mantissa(random)) / std::pow(10.0, places(random));
        } else {
            // The 64 random bits are copied unchanged into the double, which reaches subnormals
            // and extreme exponents that arithmetic on typed lengths would not produce.
            const std::uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
            // Infinities and NaN have no JSON number, and NaN would also fail an equality check
            // after reading back. Skipping them means the list can hold fewer than `count` values.
            if (!std::isfinite(value)) continue;
        }
        values.push_back(value);
    }
    return values;
}

// Each case triggers one failure and checks its reason, record, key and path, then checks that the
// message repeats the path and the key.
TEST(ProjectJsonText, EveryReadFailureIsABeanJsonErrorSayingWhere) {
    // A valid layer, placed ahead of a broken one so that the error has to report index 1 and not
    // 0.
    const std::string layer =
        R"({"layerId": "layerFill", "version": 1, "bShow": 0, "bSelect": 0, "nCount": 0})";
    const std::string element = elementText(ElementBean().toJson());
    Json withoutIsCut = ElementBean().toJson();
    withoutIsCut.erase("isCut");
    Json withBadVariable = ElementBean().toJson();
    // The empty object at index 0 is accepted as a variable and the number 1 at index 1 is not, so
    // the expected path ends in variables[1].
    withBadVariable["variables"] = Json::array({Json::object(), 1});

    // The returned closure holds its own copy of the text, because the strings built in the case
    // table are temporaries that are gone by the time `read` is called.
    const auto readProject = [](std::string json) {
        return [json] { BeanJson::fromJsonText<ProjectBean>(text(json)); };
    };
    const auto readLayers = [](std::string json) {
        return [json] {
            ProjectBean project;
            project.laserOptions = text(json);
            // The layers are stored in the project as text, so the failure is expected from this
            // lookup and its path starts at laserOptions. In the wrong-kind case the first layer
            // already has the requested id, yet the error in the second one must still surface:
            // the lookup may not stop reading at the match.
            project.getLaserOptions(QStringLiteral("layerFill"));
        };
    };
    const auto readElements = [](std::string json) {
        return [json] { BeanJson::listFromJsonText<ElementBean>(text(json)); };
    };

    struct Case {
        const char* name;
        std::function<void()> read;
        Reason reason;
        const char* record;
        const char* key;
        const char* where;
    };
    // A record read on its own has an empty path, while list entries are addressed from data[0] or
    // laserOptions[0]. Both 1e400 and an integer of 400 digits exceed the largest double, about
    // 1.8e308, and must be refused instead of turning into infinity. When the text as a whole is
    // unusable, the key is empty and the path is just the list's name.
    const Case cases[] = {
        {"number beyond a double", readProject(R"({"version": 1e400})"), Reason::OutOfRange, "ProjectBean",
         "version", ""},
        {"integer of 400 digits", readProject(R"({"version": )" + std::string(400, '7') + "}"),
         Reason::OutOfRange, "ProjectBean", "version", ""},
        {"negative number beyond a double", readProject(R"({"version": 2, "width": -1e400})"),
         Reason::OutOfRange, "ProjectBean", "width", ""},
        {"number beyond a double in a nested record", readElements(R"([{"variables": [{}, {"a": 1e999}]}])"),
         Reason::OutOfRange, "ElementBean", "a", "data[0].variables[1]"},
        {"number beyond a double in the layers text",
         readLayers(R"([{"layerId": "layerFill", "version": 1e400, "bShow": 0, "bSelect": 0, "nCount": 0}])"),
         Reason::OutOfRange, "LaserOptionsBean", "version", "laserOptions[0]"},
        {"layer with a value of the wrong kind",
         readLayers("[" + layer + R"(, {"version": "1", "bShow": 0, "bSelect": 0, "nCount": 0}])"),
         Reason::WrongKind, "LaserOptionsBean", "version", "laserOptions[1]"},
        {"element without a required key",
         readElements("[" + element + ", " + element + ", " + elementText(withoutIsCut) + "]"),
         Reason::MissingKey, "ElementBean", "isCut", "data[2]"},
        {"variable that is not a record", readElements("[" + elementText(withBadVariable) + "]"),
         Reason::NotAnObject, "VariableBean", "", "data[0].variables[1]"},
        {"layers text that is not JSON", readLayers("[{"), Reason::Malformed, "LaserOptionsBean", "",
         "laserOptions"},
        {"elements text that is not a list", readElements("{}"), Reason::NotAnObject, "ElementBean", "",
         "data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BeanJsonError error = expectBeanError(c.read);
        EXPECT_EQ(error.reason(), c.reason);
        EXPECT_EQ(error.record(), c.record);
        EXPECT_EQ(error.key(), c.key);
        EXPECT_EQ(error.where(), c.where);
        const std::string message = error.what();
        // Searching for an empty string succeeds at position 0, so cases without a path or key
        // pass these two checks trivially.
        EXPECT_NE(message.find(c.where), std::string::npos) << message;
        EXPECT_NE(message.find(c.key), std::string::npos) << message;
    }
}

// Guards the conversion of JSON numbers to qint64: a value one past either end must be refused,
// not wrapped, clamped or rounded back into range.
TEST(ProjectJsonText, IntegerFieldsTakeTheFull64BitRangeAndNoMore) {
    struct Case {
        const char* number;
        std::optional<qint64> read;  // no value: refused as out of range
    };
    // The pairs sit on both sides of each limit: 9223372036854775807 is read and
    // 9223372036854775808 is refused. Doubles just inside the minimum are 1024 apart, so
    // -9223372036854774784.5 loses its fraction when parsed and becomes the minimum plus 1024.
    const Case cases[] = {
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"-9223372036854775809", std::nullopt},
        {"-9300000000000000000", std::nullopt},
        {"-1e19", std::nullopt},
        // The closest double above the minimum still fits once truncated.
        {"-9223372036854774784.5", -9223372036854774784LL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // The number is spliced in as raw text, so the parser sees exactly these digits and no C++
        // conversion rounds them first.
        const QString json = QStringLiteral("{\"version\": %1}").arg(QString::fromLatin1(c.number));
        if (!c.read) {
            const BeanJsonError error = expectBeanError([&] { BeanJson::fromJsonText<ProjectBean>(json); });
            EXPECT_EQ(error.reason(), Reason::OutOfRange);
            EXPECT_EQ(error.key(), "version");
            continue;
        }
        EXPECT_EQ(BeanJson::fromJsonText<ProjectBean>(json).version, *c.read);
    }
}

// Reads a file name and writes it again, expecting identical bytes. Byte-order marks are the
// delicate part, since text decoders commonly drop one at the start of their input.
TEST(ProjectJsonText, TextsSurviveByteForByte) {
    // The literal is split before "Coaster" because C is a hex digit and would otherwise be taken
    // into the \xBF escape. The last entry contains JSON escapes spelled with backslashes, so it
    // goes into the document as escaped text and has to come out in the same spelling.
    const char* const texts[] = {
        "\xEF\xBB\xBF"
        "Coaster",  // a leading byte-order mark
        "\xEF\xBB\xBF",
        "\xEF\xBB\xBF\xEF\xBB\xBF"
        "twice",
        "in\xEF\xBB\xBF"
        "side",
        "\xE6\x9D\xAF\xE5\x9E\xAB \xF0\x9F\x94\xA5",
        "tab\\tquote\\\"nul\\u0000",
    };
    for (const char* name : texts) {
        SCOPED_TRACE(name);
        // This is already the writer's layout: two-space indent, version before file_name, and no
        // other keys. The comparison therefore also requires fields absent from the input to stay
        // absent from the output.
        const QByteArray saved = QByteArray("{\n  \"version\": 2,\n  \"file_name\": \"") + name + "\"\n}";
        const ProjectBean project = ProjectBean::fromJson(BeanJson::parse(saved, "test"));
        EXPECT_EQ(BeanJson::toJsonBytes(project.toJson()).toStdString(), saved.toStdString());
    }
    const ProjectBean marked =
        BeanJson::fromJsonText<ProjectBean>(text("{\"version\": 2, \"file_name\": \"\xEF\xBB\xBF"
                                                 "Coaster\"}"));
    // Looks at the value in memory, which a byte comparison of the round trip cannot do: the mark
    // must be an ordinary first character, U+FEFF, of the name.
    EXPECT_EQ(marked.fileName, QString(QChar(0xFEFF)) + QStringLiteral("Coaster"));
}

TEST(ProjectJsonText, DoublesAreWrittenWithTheFewestDigitsThatReadBack) {
    struct Case {
        double value;
        const char* written;
    };
    // The entries also pin the layout. Whole values keep ".0", fixed notation runs up to fifteen
    // whole digits and down to 0.0001, and beyond that an exponent is written with a sign and at
    // least two digits, so 1e15 becomes 1e+15 and 0.00001 becomes 1e-05.
    const Case cases[] = {
        {-3848.4016752, "-3848.4016752"},
        {0.1, "0.1"},
        {51.25, "51.25"},
        {10.0, "10.0"},
        {-0.0, "-0.0"},
        {123456789012345.0, "123456789012345.0"},
        {1e15, "1e+15"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.5e300, "1.5e+300"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(BeanJson::toJsonBytes(Json(c.value)).toStdString(), c.written);
    }
}

// Compares the writer with the library's dump over random doubles. Its text must parse to the same
// value and may differ from the library's only by having fewer digits.
TEST(ProjectJsonText, EveryWrittenDoubleReadsBackAndIsNeverLongerThanTheLibrarysText) {
    int shorter = 0;
    for (const double value : someDoubles(20261214, 20000, 9, 100000000000LL)) {
        const std::string ours = BeanJson::toJsonBytes(Json(value)).toStdString();
        const std::string library = Json(value).dump();
        // Equality treats 0.0 and -0.0 as the same, so this line does not check the sign of zero;
        // the fixed cases with -0.0 do.
        ASSERT_EQ(std::strtod(ours.c_str(), nullptr), value) << ours;
        ASSERT_LE(ours.size(), library.size()) << ours << " / " << library;
        if (ours.size() == library.size()) {
            // Numbers older files already hold in the fewest digits keep their text, last digit included.
            ASSERT_EQ(ours, library);
        } else {
            // Fewer digits, same layout: the same whole part and the same exponent as the library's.
            ++shorter;
            // Cuts at the first point or exponent mark, so "1.5e+300" gives "1" here and "e+300"
            // from the next lambda.
            const auto wholePart = [](const std::string& s) { return s.substr(0, s.find_first_of(".e")); };
            const auto exponent = [](const std::string& s) {
                // Without an exponent, find returns npos, and substr would throw on a start beyond
                // the end. Limiting it to the size yields an empty string instead.
                return s.substr(std::min(s.find('e'), s.size()));
            };
            ASSERT_EQ(wholePart(ours), wholePart(library)) << ours << " / " << library;
            ASSERT_EQ(exponent(ours), exponent(library)) << ours << " / " << library;
        }
    }
    // The inputs must reach the case being fixed, not only the ones the library already gets right.
    EXPECT_GT(shorter, 0);
}

TEST(ProjectJsonText, AStringCutIntoPiecesIsEscapedAsTheLibraryPrintsItWhole) {
    // Every ASCII character, the last of them DEL, and UTF-8 sequences of two, three and four bytes.
    std::string all;
    // The string starts with a zero byte, so it has to be built and passed on with its length, not
    // as a C string.
    for (int c = 0; c < 0x80; ++c) all += char(c);
    const std::string texts[] = {all, "\"引号\" \\ 中文\n😀é/", "", "plain"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::string quoted = Json(text).dump();
        // Drops the surrounding quotes that dump adds, because appendStringBody writes only what
        // goes between them.
        const std::string expected = quoted.substr(1, quoted.size() - 2);
        // Cut at every place, inside a UTF-8 sequence too.
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            std::string escaped;
            // The two calls share nothing but the output string. For é, bytes C3 A9, a cut in the
            // middle hands each call half a character, so a piece must be accepted even when it is
            // not valid UTF-8 by itself.
            BeanJson::appendStringBody(escaped, std::string_view(text).substr(0, cut));
            BeanJson::appendStringBody(escaped, std::string_view(text).substr(cut));
            ASSERT_EQ(escaped, expected) << "cut at " << cut;
        }
    }
}

// Uses the library's dump with an indent of 2 as the reference for escapes, nesting and empty
// containers.
TEST(ProjectJsonText, LayoutMatchesTheFilesWrittenBefore) {
    Json json = Json::object();
    json["text"] = "line\nbreak \"quoted\" \x01 \xE6\x9D\xAF \x7F";
    // Covers signed and unsigned extremes as well as doubles. The doubles must be ones the library
    // already prints in the fewest digits, since a value it prints longer would differ from the
    // writer's text by design.
    json["numbers"] = Json::array({-1, 0, std::numeric_limits<qint64>::min(),
                                   std::numeric_limits<std::uint64_t>::max(), 1.5, 10.0, 1e-05, 1e20});
    json["empty"] = Json::object();
    json["none"] = Json::array();
    json["nested"] = Json::array({Json::object({{"a", true}, {"b", nullptr}}), Json::array({false})});
    EXPECT_EQ(BeanJson::toJsonBytes(json).toStdString(), json.dump(2));
}

// Records can be printed directly or by way of toJson and appendJson, and both must give the same
// bytes. A field added to one route but not the other, or in another order, shows up here as a
// difference.
TEST(ProjectJsonText, RecordsPrintedStraightAreTheTextOfTheirTrees) {
    const ElementBean full =
        ElementBean::fromJson(BeanJson::parse(test::readTestData("element_all_keys.json"), "test"));
    // The cases below modify this record, so it must really contain the optional parts; otherwise
    // the "every key" case would quietly cover less.
    ASSERT_TRUE(full.variables && full.text);
    // Every byte below 0x20, then DEL.
    QString controls;
    for (char16_t c = 0; c < 0x20; ++c) controls += QChar(c);
    controls += QChar(0x7F);

    // Each case starts from a fresh copy of the full record, so it differs from it only in the
    // fields its lambda sets.
    const auto element = [&](const std::function<void(ElementBean&)>& change) {
        ElementBean record = full;
        change(record);
        return record;
    };
    struct Case {
        const char* name;
        ElementBean record;
    };
    const Case cases[] = {
        {"every key", full},
        {"a new record", ElementBean()},
        {"escapes", element([](ElementBean& r) { r.text = QStringLiteral("quote\" back\\ slash/ \"\\\""); })},
        {"control characters", element([&](ElementBean& r) { r.name = controls; })},
        {"Chinese, surrogate pairs and a byte-order mark", element([](ElementBean& r) {
             r.text = QString::fromUtf8(
                 "\xEF\xBB\xBF\xE6\x9D\xAF\xE5\x9E\xAB \xF0\x9F\x98\x80\xF0\x9F\x94\xA5 \xC3\xA9");
         })},
        {"lone surrogates", element([](ElementBean& r) {
             // A high surrogate followed by "a", a low one with nothing before it, and a high one
             // ending the string: none has a UTF-8 form, so both routes must agree on what they
             // write instead.
             r.text = QString(QChar(0xD83D)) + QStringLiteral("a") + QChar(0xDE00);
             r.name = QString(QChar(0xD800));
         })},
        {"empty texts", element([](ElementBean& r) {
             // A null QString and an empty one are distinct in Qt, so both are tried.
             r.text = QString();
             r.name = QStringLiteral("");
         })},
        {"doubles the library writes too long or as exponents", element([](ElementBean& r) {
             r.left = -3848.4016752;
             r.top = 0.1;
             r.width = 1e-7;
             r.height = 1e21;
             r.angle = -0.0;
             // This literal is 2^53 + 1, which a double cannot hold; it is stored as
             // 9007199254740992.
             r.scaleX = 9007199254740993.0;
             r.scaleY = 123456789012345.0;
             r.skewX = 1e15;
             r.skewY = 5e-324;
             r.fontSize = std::numeric_limits<double>::max();
             r.charSpacing = -std::numeric_limits<double>::min();
             r.lineSpacing = 0.0001;
             r.curvature = 0.00001;
         })},
        {"integers at the ends of their range", element([](ElementBean& r) {
             r.id = std::numeric_limits<qint64>::max();
             r.mtype = std::numeric_limits<qint64>::min();
             r.depth = -1;
             r.side = 0;
             r.index = std::numeric_limits<qint64>::min();
             r.pump = 0;
         })},
        {"optional fields left out", element([](ElementBean& r) {
             r.left.reset();
             r.uuid.reset();
             r.qrMaskPattern.reset();
             r.variables.reset();
             // isCut is a required key, so it is set to false here, not removed like the optional
             // fields above.
             r.isCut = false;
         })},
        {"no variables", element([](ElementBean& r) { r.variables = QList<VariableBean>(); })},
        {"one variable", element([](ElementBean& r) { r.variables = QList<VariableBean>(1); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json tree = c.record.toJson();
        for (const int level : {0, 1, 3}) {
            // Text already in the buffer shows that the printers append to it and do not replace
            // it. The levels vary the nesting depth that the indentation starts from.
            std::string printed = "before ";
            std::string expected = printed;
            c.record.printJson(printed, level);
            BeanJson::appendJson(expected, tree, level);
            ASSERT_EQ(printed, expected) << "at level " << level;
        }
    }

    // A default-constructed layer and one with more fields filled in, so that both sparse and
    // fuller records are compared.
    LaserOptionsBean bare;
    LaserOptionsBean layer = LaserOptionsBean::defaultLayerList().front();
    layer.diameter = 60.5;
    layer.materialName = QString::fromUtf8("\xE6\x9C\xA8\xE6\x9D\xBF \"x\"");
    layer.pump = -3;
    for (const LaserOptionsBean& options : {bare, layer}) {
        std::string printed;
        options.printJson(printed, 1);
        std::string expected;
        BeanJson::appendJson(expected, options.toJson(), 1);
        EXPECT_EQ(printed, expected);
    }
    const QList<ElementBean> list = {full, ElementBean()};
    Json array = Json::array();
    for (const ElementBean& record : list) array.push_back(record.toJson());
    EXPECT_EQ(BeanJson::listToJsonText(list), BeanJson::toJsonString(array));
    // An empty list has to print as a bare pair of brackets, with no line break or indent between
    // them.
    EXPECT_EQ(BeanJson::listToJsonText(QList<ElementBean>()), QStringLiteral("[]"));
}

// NaN and the infinities must raise the same error whether the record is printed directly or
// turned into a tree first.
TEST(ProjectJsonText, ARecordPrintedStraightRefusesANumberJsonCannotHoldAsItsTreeDoes) {
    const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (const double value : values) {
        SCOPED_TRACE(value);
        // Each record has one bad number, one in an optional field and one in a plain field, so
        // the reported key shows which field was refused.
        ElementBean optional;
        optional.left = value;
        ElementBean required;
        required.fontSize = value;
        for (const auto& [record, key] : {std::pair{&optional, "left"}, std::pair{&required, "fontSize"}}) {
            const BeanJsonError tree = expectBeanError([&] { record->toJson(); });
            const BeanJsonError printed = expectBeanError([&] {
                std::string out;
                record->printJson(out, 1);
            });
            EXPECT_EQ(printed.reason(), Reason::NotEncodable);
            EXPECT_EQ(printed.reason(), tree.reason());
            EXPECT_EQ(printed.key(), key);
            EXPECT_EQ(printed.record(), tree.record());
        }
    }
}

// Runs the direct double printer over a larger and wider sample: up to 12 decimals, mantissas up
// to 1e14, and raw bit patterns in between.
TEST(ProjectJsonText, ADoublePrintedStraightIsTheTextTheTreesPrinterGivesIt) {
    // The tree's printer takes the library's text from Json(value).dump(); the straight one makes it
    // without a value, and must come to the same bytes.
    for (const double value : someDoubles(20261216, 200000, 12, 100000000000000LL)) {
        std::string printed;
        BeanJson::appendDouble(printed, value);
        std::string expected;
        BeanJson::appendJson(expected, Json(value), 0);
        ASSERT_EQ(printed, expected);
    }
}

TEST(ProjectJsonText, AWholeNumberPrintedStraightIsTheTextTheTreesPrinterGivesIt) {
    // Whole numbers take a shorter road; at the edges of it and past them, the text is the same.
    const double cases[] = {0.0,
                            -0.0,
                            1.0,
                            -1.0,
                            128.0,
                            1e14,
                            -1e14,
                            999999999999999.0,
                            -999999999999999.0,
                            1e15,
                            -1e15,
                            1e16,
                            9007199254740992.0,
                            0.5,
                            -0.5,
                            std::nextafter(1e15, 0.0),
                            std::nextafter(2.0, 3.0),
                            1e300};
    for (const double value : cases) {
        std::string printed;
        BeanJson::appendDouble(printed, value);
        std::string expected;
        BeanJson::appendJson(expected, Json(value), 0);
        EXPECT_EQ(printed, expected) << value;
    }
}

// For a repeated key, the later value replaces the earlier one in place: b stays ahead of a but
// ends up as 3. The second check expects the last value to win when a record is read from text as
// well.
TEST(ProjectJsonText, RepeatedKeysKeepTheirFirstPlaceAndTheirLastValue) {
    const Json json = BeanJson::parse(QByteArray(R"({"b": 1, "a": 2, "b": 3})"), "test");
    EXPECT_EQ(BeanJson::toJsonBytes(json).toStdString(), "{\n  \"b\": 3,\n  \"a\": 2\n}");
    EXPECT_EQ(BeanJson::fromJsonText<ProjectBean>(QStringLiteral(R"({"version": 1, "version": 5})")).version,
              5);
}

TEST(ProjectJsonText, KeysAreFoundInAnyOrderBetweenUnknownOnes) {
    const QByteArray golden = test::readTestData("element_all_keys.json");
    // Stops here if the test data could not be read, before an empty text reaches the parser.
    ASSERT_FALSE(golden.isEmpty());
    const Json inOrder = BeanJson::parse(golden, "test");
    Json shuffled = Json::object();
    // Viewing the ordered object as its underlying sequence of key and value pairs allows it to be
    // walked backwards.
    const auto& entries =
        static_cast<const Json::object_t::Container&>(inOrder.get_ref<const Json::object_t&>());
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        // Puts an unknown key ahead of each known one, so a reader that expects the next key at
        // the next position would miss it. Only the top level is reversed; nested records keep
        // their order.
        shuffled["unknown-" + entry->first] = 1;
        shuffled[entry->first] = entry->second;
    }
    // Matching the original bytes shows that the output order comes from the record, not from the
    // input, and that the unknown keys are dropped.
    EXPECT_EQ(BeanJson::toJsonBytes(ElementBean::fromJson(shuffled).toJson()), golden);
}

}  // namespace
}  // namespace kx
