#include "Defaults/DefaultsFormat.h"
#include "Defaults/FileUserDefaults.h"
#include "Defaults/MemoryUserDefaults.h"
#include "Paths/AppPaths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>
#include <sys/stat.h>

using namespace marl;

namespace {

// One value of every kept type, nested ones included.
QVariantMap everyType()
{
    return {
        {QStringLiteral("b"), true},
        {QStringLiteral("i"), QVariant(qint64(1) << 60)},
        {QStringLiteral("neg"), QVariant(qint64(-3))},
        {QStringLiteral("d"), 2.5},
        {QStringLiteral("whole.double"), 4.0},
        {QStringLiteral("s"), QStringLiteral("héllo \"x\"\n")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("bytes"), QByteArray("\x00\xff text", 7)},
        {QStringLiteral("list"), QVariantList{false, QVariant(qint64(1)), QStringLiteral("two"), QByteArray("3")}},
        {QStringLiteral("map"), QVariantMap{{QStringLiteral("inner"), QVariantList{QVariantMap{{QStringLiteral("x"), 1.5}}}}}},
    };
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace

TEST(UserDefaults, TypedReadsKeepTypesApart)
{
    MemoryUserDefaults d;
    d.setValue(QStringLiteral("flag"), true);
    d.setValue(QStringLiteral("count"), 3);
    d.setValue(QStringLiteral("ratio"), 0.5);
    d.setValue(QStringLiteral("name"), QStringLiteral("3"));
    d.setValue(QStringLiteral("blob"), QByteArray("abc"));

    EXPECT_EQ(d.boolean(QStringLiteral("flag")), true);
    EXPECT_EQ(d.number(QStringLiteral("flag")), std::nullopt); // a Boolean is not a number
    EXPECT_EQ(d.integer(QStringLiteral("flag")), std::nullopt);
    EXPECT_EQ(d.boolean(QStringLiteral("count")), std::nullopt);
    EXPECT_EQ(d.integer(QStringLiteral("count")), 3);
    EXPECT_EQ(d.number(QStringLiteral("count")), 3.0);
    EXPECT_EQ(d.integer(QStringLiteral("ratio")), std::nullopt);
    EXPECT_EQ(d.number(QStringLiteral("ratio")), 0.5);
    EXPECT_EQ(d.number(QStringLiteral("name")), std::nullopt);
    EXPECT_EQ(d.string(QStringLiteral("name")), QStringLiteral("3"));
    EXPECT_EQ(d.string(QStringLiteral("blob")), std::nullopt);
    EXPECT_EQ(d.data(QStringLiteral("blob")), QByteArray("abc"));
    EXPECT_EQ(d.data(QStringLiteral("name")), std::nullopt);
    EXPECT_EQ(d.array(QStringLiteral("missing")), std::nullopt);
    EXPECT_FALSE(d.contains(QStringLiteral("missing")));
}

TEST(UserDefaults, NormalisesOrRefusesValues)
{
    MemoryUserDefaults d;
    EXPECT_TRUE(d.setValue(QStringLiteral("u"), QVariant(quint16(7))));
    EXPECT_EQ(d.value(QStringLiteral("u")).typeId(), QMetaType::LongLong);
    EXPECT_TRUE(d.setValue(QStringLiteral("f"), QVariant(1.5f)));
    EXPECT_EQ(d.value(QStringLiteral("f")).typeId(), QMetaType::Double);
    EXPECT_TRUE(d.setValue(QStringLiteral("l"), QStringList{QStringLiteral("a")}));
    EXPECT_EQ(d.array(QStringLiteral("l")), QVariantList{QStringLiteral("a")});

    d.setValue(QStringLiteral("keep"), 1);
    for (const QVariant &refused : {QVariant(QDateTime::currentDateTimeUtc()), QVariant(qQNaN()),
                                    QVariant(QVariantList{QVariant(QUrl())}), QVariant(QVariantMap{{QStringLiteral("x"), QVariant()}})}) {
        EXPECT_FALSE(d.setValue(QStringLiteral("keep"), refused)) << refused.typeName();
        EXPECT_EQ(d.integer(QStringLiteral("keep")), 1);
    }
    EXPECT_TRUE(d.setValue(QStringLiteral("keep"), QVariant())); // invalid removes
    EXPECT_FALSE(d.contains(QStringLiteral("keep")));
}

TEST(UserDefaults, AnnouncesOnlyRealChanges)
{
    MemoryUserDefaults d;
    QSignalSpy spy(&d, &UserDefaults::valueChanged);
    d.setValue(QStringLiteral("k"), 1);
    d.setValue(QStringLiteral("k"), 1);
    d.setValue(QStringLiteral("k"), 1.0); // same number, another type: a change
    d.remove(QStringLiteral("k"));
    d.remove(QStringLiteral("k"));
    d.setValue(QStringLiteral("m"), QVariantMap{{QStringLiteral("a"), true}});
    d.setValue(QStringLiteral("m"), QVariantMap{{QStringLiteral("a"), true}});
    ASSERT_EQ(spy.count(), 4);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("k"));
    EXPECT_EQ(spy.at(3).at(0).toString(), QStringLiteral("m"));
}

TEST(DefaultsFormat, RoundTripKeepsEveryType)
{
    defaults_format::Contents contents{everyType(), {}};
    const auto back = defaults_format::read(defaults_format::write(contents));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->values.keys(), contents.values.keys());
    for (const QString &key : contents.values.keys())
        EXPECT_TRUE(UserDefaults::identical(back->values.value(key), contents.values.value(key))) << key.toStdString();
}

TEST(DefaultsFormat, MalformedEntriesAreKeptUnread)
{
    const QByteArray json = R"({"format": 1, "values": {
        "ok": {"integer": 2},
        "fraction": {"integer": 2.5},
        "bool-as-number": {"number": true},
        "bad-base64": {"data": "**"},
        "two-tags": {"string": "a", "boolean": true},
        "future": {"date": "2026-01-01"},
        "plain": 3,
        "nested-bad": {"array": [{"string": 1}]}
    }})";
    const auto contents = defaults_format::read(json);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->values.keys(), QStringList{QStringLiteral("ok")});
    EXPECT_EQ(contents->unreadable.size(), 7);
    // Written back, the unread entries are still there as they were.
    const auto again = defaults_format::read(defaults_format::write(*contents));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->unreadable, contents->unreadable);

    for (const char *bad : {"", "[]", "{\"values\": []}", "{", "null"})
        EXPECT_FALSE(defaults_format::read(bad)) << bad;
    EXPECT_TRUE(defaults_format::read("{}"));
}

class FileUserDefaultsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString folder() const { return dir.path() + QStringLiteral("/config/com.example.app"); }
    QString file() const { return folder() + QStringLiteral("/defaults.json"); }
};

TEST_F(FileUserDefaultsTest, PersistsEveryTypeInAPrivateFile)
{
    {
        FileUserDefaults d(file());
        const QVariantMap values = everyType();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            ASSERT_TRUE(d.setValue(it.key(), it.value()));
        EXPECT_FALSE(QFile::exists(file())); // written after this turn of the event loop
        QCoreApplication::processEvents();
        EXPECT_TRUE(QFile::exists(file()));
    }
    EXPECT_EQ(modeOf(folder()), mode_t(0700));
    EXPECT_EQ(modeOf(file()), mode_t(0600));

    FileUserDefaults again(file());
    const QVariantMap values = everyType();
    ASSERT_EQ(again.keys(), values.keys());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        EXPECT_TRUE(UserDefaults::identical(again.value(it.key()), it.value())) << it.key().toStdString();
    EXPECT_EQ(again.boolean(QStringLiteral("b")), true);
    EXPECT_EQ(again.integer(QStringLiteral("i")), qint64(1) << 60);
}

TEST_F(FileUserDefaultsTest, RemovalAndSyncReachTheFile)
{
    auto d = std::make_unique<FileUserDefaults>(file());
    d->setValue(QStringLiteral("a"), 1);
    d->setValue(QStringLiteral("b"), 2);
    ASSERT_TRUE(d->sync());
    d->remove(QStringLiteral("a"));
    d.reset(); // destruction writes what is pending
    FileUserDefaults again(file());
    EXPECT_EQ(again.keys(), QStringList{QStringLiteral("b")});
}

TEST_F(FileUserDefaultsTest, AnUnreadableFileIsMovedAsideNotOverwritten)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ not json");
    f.close();

    FileUserDefaults d(file());
    EXPECT_TRUE(d.keys().isEmpty());
    d.setValue(QStringLiteral("x"), true);
    ASSERT_TRUE(d.sync());
    QFile aside(file() + QStringLiteral(".unreadable"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{ not json"));
    EXPECT_EQ(FileUserDefaults(file()).boolean(QStringLiteral("x")), true);
}

TEST_F(FileUserDefaultsTest, StartsThatCannotReadTheFileKeepTheEarlierCopiesUpToALimit)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    const auto unreadable = [this](const QByteArray &bytes) {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    // The first start moves the last good file aside; the second must not lose it.
    unreadable("{\"format\":1,\"values\":{\"good\":{\"boolean\":true}}");
    for (int start = 0; start < FileUserDefaults::keptUnreadableFiles + 2; ++start) {
        if (start > 0)
            unreadable("{ start " + QByteArray::number(start));
        FileUserDefaults d(file());
        EXPECT_TRUE(d.keys().isEmpty());
        d.setValue(QStringLiteral("x"), start);
        ASSERT_TRUE(d.sync());
        if (start == 1) {
            QFile last(file() + QStringLiteral(".unreadable.1"));
            ASSERT_TRUE(last.open(QIODevice::ReadOnly));
            EXPECT_TRUE(last.readAll().contains("good"));
        }
    }
    QStringList asides = QDir(folder()).entryList({QFileInfo(file()).fileName() + QStringLiteral(".unreadable*")}, QDir::Files | QDir::Hidden);
    EXPECT_EQ(asides.size(), FileUserDefaults::keptUnreadableFiles);
    QFile newest(file() + QStringLiteral(".unreadable"));
    ASSERT_TRUE(newest.open(QIODevice::ReadOnly));
    EXPECT_EQ(newest.readAll(), "{ start " + QByteArray::number(FileUserDefaults::keptUnreadableFiles + 1));
}

TEST_F(FileUserDefaultsTest, EntriesOfANewerVersionSurviveAWrite)
{
    ASSERT_TRUE(QDir().mkpath(folder()));
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"format":1,"values":{"later":{"date":"2030-01-01"},"x":{"boolean":false}}})");
    f.close();
    {
        FileUserDefaults d(file());
        EXPECT_EQ(d.keys(), QStringList{QStringLiteral("x")});
        d.setValue(QStringLiteral("y"), QStringLiteral("new"));
    }
    QFile back(file());
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    const QJsonObject values = QJsonDocument::fromJson(back.readAll()).object().value(QStringLiteral("values")).toObject();
    EXPECT_EQ(values.value(QStringLiteral("later")).toObject().value(QStringLiteral("date")).toString(), QStringLiteral("2030-01-01"));
    EXPECT_EQ(values.size(), 3);
}

TEST_F(FileUserDefaultsTest, StandardPathIsUnderTheBundleConfigFolder)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
    const AppPaths paths = AppPaths::resolve(env, QStringLiteral("/opt/marl/bin/Marl"), QStringLiteral("com.example.app"));
    EXPECT_EQ(FileUserDefaults::standardPath(paths), file());
}

TEST(UserDefaults, StandardIsTheBundleFileUnlessReplaced)
{
    MemoryUserDefaults memory;
    UserDefaults::setStandard(&memory);
    EXPECT_EQ(&UserDefaults::standard(), &memory);
    UserDefaults::setStandard(nullptr);
    auto *file = dynamic_cast<FileUserDefaults *>(&UserDefaults::standard());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->path(), FileUserDefaults::standardPath(AppPaths::current()));
    EXPECT_TRUE(file->path().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
}
