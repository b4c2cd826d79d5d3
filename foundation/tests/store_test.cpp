/*
 * Exercises the key-value store from its typed helpers down to the SQLite file. The fixture opens
 * the shared box in a temporary folder, and most tests write through qvsPut and read back through
 * qvsGet, some after closing and reopening so that the answer must come from disk. Damaged content
 * is planted through a second, raw connection, which goes round the store's JSON encoding. The
 * same entries also serve the core keys, the input history and the debug callbacks, whose
 * defaults, limits and notifications are checked on top.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QRegularExpression>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "foundation/log/l.h"
#include "foundation/store/core_keys.h"
#include "foundation/store/debug_keys.h"
#include "foundation/store/qvs_box.h"
#include "foundation/store/qvs_ex.h"
#include "foundation/tests/temp_root.h"
#include "foundation/util/file_ex.h"
#include "foundation/util/json_depth.h"

using namespace kx;
using nlohmann::json;

namespace {

class StoreTest : public TempRootTest {
protected:
    void SetUp() override {
        TempRootTest::SetUp();
        // Has to follow the base SetUp, since the box is opened beneath whatever the file folder
        // is at that moment.
        initQvs();
    }
    void TearDown() override {
        // Closed before the temporary folder is given up, so that no connection is left on a file
        // about to be deleted.
        QvsBox::instance().close();
        TempRootTest::TearDown();
    }

    QString boxPath() const { return QDir(root()).filePath(QStringLiteral("qvs/qvsbox.qvs")); }

    // Writes a raw value past the store's encoding, as a damaged file would hold it.
    void putRaw(const char* key, const char* rawValue) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(boxPath().toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO qvs (key, value) VALUES (?1, ?2)", -1, &stmt, nullptr);
        // A length of -1 reads up to the terminating zero, and SQLITE_TRANSIENT makes SQLite take
        // its own copy of the text.
        sqlite3_bind_text(stmt, 1, key, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, rawValue, -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        // The statement goes first, as sqlite3_close refuses to close a connection that still has
        // one.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
};

}  // namespace

TEST_F(StoreTest, BoxLivesInTheQvsFolderOfTheFileFolder) {
    EXPECT_EQ(QvsBox::instance().path(), boxPath());
    EXPECT_TRUE(FileStringEx::isExistsSync(boxPath()));
}

TEST_F(StoreTest, ValueKindsRoundTrip) {
    struct Case {
        const char* key;
        json value;
    };
    // The text "true" and the bool true stand side by side because they must not turn into each
    // other on the way through the file.
    const Case cases[] = {
        {"flagText", "true"},
        {"flag", true},
        {"count", 42},
        {"negative", -7},
        {"ratio", 0.25},
        {"text", "中文 and 'quotes'"},
        {"list", json::array({1, "two", false})},
        {"map", json{{"a", 1}, {"b", json::array({"x"})}}},
    };
    for (const Case& c : cases) qvsPut(QString::fromUtf8(c.key), c.value);

    QvsBox::instance().close();
    initQvs();  // the values come back from the file, not from memory
    for (const Case& c : cases) {
        EXPECT_EQ(qvsGet<json>(QString::fromUtf8(c.key)), std::optional<json>(c.value)) << c.key;
    }
    EXPECT_EQ(qvsGet<int>(QStringLiteral("count"), 0), 42);
    EXPECT_EQ(qvsGet<bool>(QStringLiteral("flag"), false), true);
    EXPECT_DOUBLE_EQ(qvsGet<double>(QStringLiteral("ratio"), 0.0), 0.25);
    EXPECT_EQ(qvsGet<QString>(QStringLiteral("text"), QString()), QStringLiteral("中文 and 'quotes'"));
}

TEST_F(StoreTest, PuttingNothingDeletesTheKey) {
    qvsPut(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_TRUE(qvsHaveKey(QStringLiteral("k")));
    qvsPut(QStringLiteral("k"), std::nullopt);
    EXPECT_FALSE(qvsHaveKey(QStringLiteral("k")));
    EXPECT_EQ(qvsGet(QStringLiteral("k"), "fallback"), QStringLiteral("fallback"));

    qvsPut(QStringLiteral("k"), 1);
    // A JSON null counts as nothing, just like std::nullopt, and removes the key.
    qvsPut(QStringLiteral("k"), json());
    EXPECT_FALSE(qvsHaveKey(QStringLiteral("k")));
}

TEST_F(StoreTest, KeysAreDataNotSql) {
    const QString key = QStringLiteral("a'); DROP TABLE qvs; --");
    qvsPut(key, 1);
    qvsPut(QStringLiteral("other"), 2);
    EXPECT_EQ(qvsGet<int>(key, 0), 1);
    // The table is still there and the odd key came back unchanged. deviceUuid is listed although
    // this test never puts it, so a fresh store holds one entry of its own.
    EXPECT_EQ(QvsBox::instance().keys(),
              (QStringList{key, QStringLiteral("deviceUuid"), QStringLiteral("other")}));
}

TEST_F(StoreTest, WrongKindOrCorruptEntryReadsAsTheDefault) {
    qvsPut(QStringLiteral("number"), 5);
    EXPECT_EQ(qvsGet(QStringLiteral("number"), "text"), QStringLiteral("text"));
    EXPECT_EQ(qvsGet<bool>(QStringLiteral("number"), true), true);

    putRaw("broken", "{not json");
    // The key exists although its value cannot be parsed, so having a key does not promise that a
    // read gives its value. The full dump leaves such an entry out and keeps the others.
    EXPECT_TRUE(qvsHaveKey(QStringLiteral("broken")));
    EXPECT_EQ(qvsGet<int>(QStringLiteral("broken"), 9), 9);
    EXPECT_FALSE(qvsAll().contains("broken"));
    EXPECT_EQ(qvsAll()["number"], 5);
}

TEST_F(StoreTest, FailedPutIsLoggedAsAnError) {
    QStringList hooked;
    const L::OutputHook previous = L::instance().outputHook();
    L::instance().setOutputHook([&](const QString& line) { hooked << line; });
    // A closed box is the simplest way to make a put fail; qvsPut reports that through the log and
    // does not throw.
    QvsBox::instance().close();
    qvsPut(QStringLiteral("lost"), 1);
    // Restored before the checks, because a failing ASSERT leaves the test at once and the hook
    // would go on pointing at the local list.
    L::instance().setOutputHook(previous);

    ASSERT_EQ(hooked.size(), 1);
    EXPECT_TRUE(hooked.first().contains(QLatin1String(" E->[String][QvsBox]put of lost failed")));
}

TEST_F(StoreTest, DeviceUuidIsThirtyTwoHexDigitsAndSurvivesARestart) {
    const QString first = coreKeys().deviceUuid();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first).hasMatch())
        << first.toStdString();
    QvsBox::instance().close();
    initQvs();
    EXPECT_EQ(coreKeys().deviceUuid(), first);
}

TEST_F(StoreTest, APutSurvivesTheProgramEndingWithoutClosingTheBox) {
    const QString folder = QDir(root()).filePath(QStringLiteral("crashed"));
    // The child inherits the fixture's open connection, which SQLite does not allow to be used
    // across a fork, so it works only with a box and a folder of its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ends the way a crash does: no close, no destructors.
        QvsBox box;
        box.open(folder);
        ::_exit(box.put(QStringLiteral("kept"), 7) ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child's exit code carries the result of its put, so a failed write is told apart from a
    // value lost afterwards.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    QvsBox box;
    box.open(folder);
    EXPECT_EQ(box.get(QStringLiteral("kept")), std::optional<json>(7));
}

TEST_F(StoreTest, CoreKeysAnswerTheirDefaultsOnAFreshStore) {
    EXPECT_EQ(coreKeys().currentRoute(), QStringLiteral("main"));
    // These two answer the text "false", not a bool, so a caller has to compare strings.
    EXPECT_EQ(coreKeys().deniedStorage(), QStringLiteral("false"));
    EXPECT_EQ(coreKeys().complianceAgree(), QStringLiteral("false"));
    qvsPut(QString::fromLatin1(CoreKeys::kCurrentRoute), QStringLiteral("home"));
    EXPECT_EQ(coreKeys().currentRoute(), QStringLiteral("home"));
}

TEST_F(StoreTest, HistoryKeepsTenNewestFirstWithoutDuplicates) {
    const QString key = QString::fromLatin1(CoreKeys::kTextInputHistory);
    // The numbers go in as 0 to 9 and come out as 9 to 0, which fills the list to its limit of ten
    // without dropping anything.
    for (int i = 0; i < 10; ++i) qvsPutList(key, QString::number(i));
    QStringList expected;
    for (int i = 9; i >= 0; --i) expected << QString::number(i);
    EXPECT_EQ(qvsGetList(key), expected);

    // An eleventh text pushes out the oldest: new, 9, 8 and so on down to 1, with 0 gone.
    qvsPutList(key, QStringLiteral("new"));
    QStringList list = qvsGetList(key);
    ASSERT_EQ(list.size(), 10);
    EXPECT_EQ(list.first(), QStringLiteral("new"));
    EXPECT_FALSE(list.contains(QStringLiteral("0")));

    // A text already present moves to the front instead of being added, giving 5, new, 9, 8, 7, 6,
    // 4, 3, 2, 1. The length stays ten and nothing is pushed out.
    qvsPutList(key, QStringLiteral("5"));
    list = qvsGetList(key);
    EXPECT_EQ(list.size(), 10);
    EXPECT_EQ(list.first(), QStringLiteral("5"));
    EXPECT_EQ(list.count(QStringLiteral("5")), 1);

    qvsDeleteList(key, QStringLiteral("new"));
    EXPECT_EQ(qvsGetList(key).size(), 9);
    EXPECT_FALSE(qvsGetList(key).contains(QStringLiteral("new")));
    // Stored as compact JSON text.
    EXPECT_TRUE(qvsGet<QString>(key, QString()).startsWith(QLatin1String("[\"5\",")));
}

TEST_F(StoreTest, MalformedOrMissingListReadsAsEmpty) {
    struct Case {
        const char* name;
        json stored;
    };
    // One bad element type is enough to empty the result: a list of numbers is valid JSON but not
    // a list of texts. The last case is not stored as text at all.
    const Case cases[] = {
        {"empty text", ""},   {"not json", "[unclosed"}, {"not a list", "{\"a\":1}"},
        {"numbers", "[1,2]"}, {"a number", 3},
    };
    for (const Case& c : cases) {
        qvsPut(QStringLiteral("list"), c.stored);
        EXPECT_TRUE(qvsGetList(QStringLiteral("list")).isEmpty()) << c.name;
    }
    EXPECT_TRUE(qvsGetList(QStringLiteral("absent")).isEmpty());
    qvsPut(QStringLiteral("list"), QStringLiteral("[unclosed"));
    // Adding to an unreadable list starts a new one, so a damaged history mends itself with the
    // next entry.
    qvsPutList(QStringLiteral("list"), QStringLiteral("fresh"));
    EXPECT_EQ(qvsGetList(QStringLiteral("list")), QStringList{QStringLiteral("fresh")});
}

// A value nested past the depth the project's files may take ends no use of its key: it reads as
// absent (the history as empty), with a log line, the dump for the shared logs leaves it out, and the
// rest of the store is read and written as before. At the limit a value still reads.
TEST_F(StoreTest, AValueNestedTooDeepReadsAsAbsentAndTheRestOfTheStoreWorks) {
    // A depth of 3 gives [[[]]], so the argument is exactly the number of levels.
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const QString key = QString::fromLatin1(CoreKeys::kTextInputHistory);
    qvsPut(QStringLiteral("other"), 5);
    struct Case {
        const char* name;
        std::string raw;
        bool read;
        // Logged as nested past the limit, by the store or by the history's reader.
        bool tooDeep;
    };
    // The object case is one level too deep because the braces around the arrays count as well,
    // and the closing brackets inside its text must not be subtracted. In the last case the stored
    // value is a flat JSON string, so the store reads it; only the history, which parses the text
    // inside, meets the depth.
    const Case cases[] = {
        {"at the limit", nested(kMaxJsonDepth), true, false},
        {"a level past it", nested(kMaxJsonDepth + 1), false, true},
        {"10,000 levels", nested(10'000), false, true},
        {"100,000 levels", nested(100'000), false, true},
        {"1,000,000 levels", nested(1'000'000), false, true},
        {"past it inside an object, brackets in texts on the way",
         R"({"a": "]]}}", "b": )" + nested(kMaxJsonDepth) + "}", false, true},
        // Read, as the history is stored: a text, whose list is nested past the limit.
        {"the history's text past it", json(nested(100'000)).dump(), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putRaw(CoreKeys::kTextInputHistory, c.raw.c_str());
        QStringList logged;
        const L::OutputHook previous = L::instance().outputHook();
        // Covers the reads and the dump together, so a complaint from either the store or the
        // history reader is caught.
        L::instance().setOutputHook([&](const QString& line) { logged << line; });
        const std::optional<json> value = qvsGet<json>(key);
        const QStringList history = qvsGetList(key);
        const nlohmann::ordered_json all = qvsAll();
        const std::string dumped = all.dump(2);
        L::instance().setOutputHook(previous);

        EXPECT_EQ(value.has_value(), c.read);
        EXPECT_TRUE(history.isEmpty());
        EXPECT_EQ(all.contains(key.toStdString()), c.read);
        EXPECT_EQ(all["other"], 5);
        // With an indent of 2, a value of 1024 levels takes about 2 million characters, as each
        // level adds an opening and a closing line indented by its depth. That fits the 8 MiB
        // bound, while 10,000 levels would need about 200 million.
        EXPECT_LT(dumped.size(), std::size_t(8) << 20);
        EXPECT_EQ(!logged.filter(QStringLiteral("nested deeper than 1024 levels")).isEmpty(), c.tooDeep)
            << logged.join(u'\n').toStdString();
        // The next text entered becomes the history.
        qvsPutList(key, QStringLiteral("hello"));
        EXPECT_EQ(qvsGetList(key), QStringList{QStringLiteral("hello")});
    }
}

TEST_F(StoreTest, EveryWriteIsToldToTheDebugCallbacksEvenPastAFailingOne) {
    QStringList seen;
    DebugKeys::keyChangedCallbacks().push_back(
        [](const QString&, const json&) { throw std::runtime_error("x"); });
    DebugKeys::keyChangedCallbacks().push_back([&](const QString& key, const json&) { seen << key; });
    DebugKeys::valueChangedCallbacks()[QStringLiteral("watched")].push_back(
        [&](const json& value) { seen << QString::fromStdString(value.dump()); });
    qvsPut(QStringLiteral("watched"), 3);
    qvsPut(QStringLiteral("watched"), std::nullopt);
    // The callback lists are process-wide and the lambdas hold a local by reference, so they are
    // emptied before the test returns.
    DebugKeys::keyChangedCallbacks().clear();
    DebugKeys::valueChangedCallbacks().clear();
    // For each write the key callbacks come before the value callbacks, and a deletion is told as
    // a JSON null.
    EXPECT_EQ(seen, (QStringList{"watched", "3", "watched", "null"}));
}

TEST(QvsBox, OpeningAnUnusableFolderOrFileThrows) {
    QTemporaryDir dir;
    const QString blocker = QDir(dir.path()).filePath(QStringLiteral("blocker"));
    ASSERT_TRUE(FileEx::writeString(blocker, QStringLiteral("x")));
    QvsBox box;
    // A plain file stands where the folder should be, so the box cannot be created inside it.
    EXPECT_THROW(box.open(blocker), QvsOpenError);

    const QString folder = QDir(dir.path()).filePath(QStringLiteral("qvs"));
    ASSERT_TRUE(
        FileEx::writeString(QDir(folder).filePath(QStringLiteral("qvsbox.qvs")),
                            QStringLiteral("this is not a database file, just text padding it out........")));
    EXPECT_THROW(box.open(folder), QvsOpenError);
    // A failed open leaves the box closed rather than half open.
    EXPECT_FALSE(box.isOpen());
}
