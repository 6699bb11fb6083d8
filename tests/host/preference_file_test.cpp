// The Linux host's preference file behind the preference channel: round trip, a restart keeps the
// favourite, a corrupt or unreadable file, a folder that cannot be written, and the notification
// settings that the desktop does not have.
#include "linux/preference_file.h"
#include "platform/debug_log.h"
#include "platform/local_prefs.h"

#include "await_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tamsel::host {
namespace {

template <typename T>
T await(QCoro::Task<T> task) {
    return tamsel::test::awaitTask(std::move(task)).value_or(T{});
}

void awaitVoid(QCoro::Task<> task) { EXPECT_TRUE(tamsel::test::awaitTask(std::move(task))); }

class PreferenceFileTest : public ::testing::Test {
protected:
    QString path() const { return _dir.path() + QStringLiteral("/tamsel_fm/preferences.json"); }
    void write(const QByteArray &bytes) {
        QDir().mkpath(_dir.path() + QStringLiteral("/tamsel_fm"));
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir _dir;
};

TEST_F(PreferenceFileTest, TheFavouriteChosenBeforeARestartIsTheFavouriteAfterIt) {
    {
        MethodChannel channel(QStringLiteral("de.tamsel.tamsel_fm/permissions"));
        PreferenceFile file(path());
        file.serve(channel);
        LocalPrefs prefs(channel);
        EXPECT_EQ(await(prefs.get(QStringLiteral("favouriteStation"))), std::nullopt);
        awaitVoid(prefs.set(QStringLiteral("favouriteStation"), QStringLiteral("lofi")));
        awaitVoid(prefs.set(QStringLiteral("notifDialogShown"), QStringLiteral("1")));
        awaitVoid(prefs.set(QStringLiteral("favouriteStation"), QStringLiteral("rock")));
        EXPECT_TRUE(prefs.nativeAvailable()) << "the host answers the channel";
    }
    MethodChannel channel(QStringLiteral("de.tamsel.tamsel_fm/permissions"));
    PreferenceFile file(path());
    file.serve(channel);
    LocalPrefs prefs(channel);
    EXPECT_EQ(await(prefs.get(QStringLiteral("favouriteStation"))), std::optional<QString>(QStringLiteral("rock")));
    EXPECT_EQ(await(prefs.get(QStringLiteral("notifDialogShown"))), std::optional<QString>(QStringLiteral("1")));
    EXPECT_EQ(await(prefs.get(QStringLiteral("unset"))), std::nullopt);
    // The empty favourite (none chosen) is a value of its own, not "unset".
    awaitVoid(prefs.set(QStringLiteral("favouriteStation"), QString()));
    EXPECT_EQ(PreferenceFile(path()).get(QStringLiteral("favouriteStation")), std::optional<QString>(QString()));
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".tmp"))) << "no temporary file is left behind";
    EXPECT_EQ(QDir(_dir.path() + QStringLiteral("/tamsel_fm")).entryList(QDir::Files),
              QStringList{QStringLiteral("preferences.json")});
}

TEST_F(PreferenceFileTest, ABrokenFileIsLoggedOnceAndReadAsEmpty) {
    struct Case {
        const char *why;
        QByteArray bytes;
    };
    const std::vector<Case> cases = {
        {"cut short mid-write", R"({"favouriteStation": "lo)"},
        {"not JSON", "\x00\x01\x02garbage"},
        {"an array, not an object", R"(["lofi"])"},
        {"empty file", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        write(c.bytes);
        LogCapture log;
        PreferenceFile file(path());
        EXPECT_EQ(file.get(QStringLiteral("favouriteStation")), std::nullopt);
        EXPECT_EQ(file.get(QStringLiteral("notifDialogShown")), std::nullopt);
        EXPECT_EQ(log.linesStartingWith(QStringLiteral("preferences error: ")).size(), 1);
        file.set(QStringLiteral("favouriteStation"), QStringLiteral("jazz"));
        EXPECT_EQ(PreferenceFile(path()).get(QStringLiteral("favouriteStation")),
                  std::optional<QString>(QStringLiteral("jazz")))
            << "the next write makes the file whole again";
    }
    // Values that are not texts are skipped, the others kept.
    write(R"({"favouriteStation": 7, "notifDialogShown": "1"})");
    PreferenceFile mixed(path());
    EXPECT_EQ(mixed.get(QStringLiteral("favouriteStation")), std::nullopt);
    EXPECT_EQ(mixed.get(QStringLiteral("notifDialogShown")), std::optional<QString>(QStringLiteral("1")));
}

TEST_F(PreferenceFileTest, AFileThatCannotBeReadIsLoggedOnceAndReadAsEmpty) {
    // A folder where the file should be cannot be opened for reading, not even by root.
    ASSERT_TRUE(QDir().mkpath(path()));
    LogCapture log;
    PreferenceFile file(path());
    EXPECT_EQ(file.get(QStringLiteral("favouriteStation")), std::nullopt);
    EXPECT_EQ(file.get(QStringLiteral("notifDialogShown")), std::nullopt);
    file.set(QStringLiteral("favouriteStation"), QStringLiteral("lofi"));
    EXPECT_EQ(file.get(QStringLiteral("favouriteStation")), std::optional<QString>(QStringLiteral("lofi")));
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("preferences error: ")).size(), 2)
        << "one line for reading, one for writing";
}

TEST_F(PreferenceFileTest, AFolderThatCannotBeMadeKeepsTheValuesInMemoryAndLogsOnce) {
    // A plain file where the folder should be: neither root nor anyone else can write below it.
    QFile blocker(_dir.path() + QStringLiteral("/tamsel_fm"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LogCapture log;
    MethodChannel channel(QStringLiteral("de.tamsel.tamsel_fm/permissions"));
    PreferenceFile file(path());
    file.serve(channel);
    LocalPrefs prefs(channel);
    awaitVoid(prefs.set(QStringLiteral("favouriteStation"), QStringLiteral("lofi")));
    awaitVoid(prefs.set(QStringLiteral("favouriteStation"), QStringLiteral("rock")));
    EXPECT_EQ(await(prefs.get(QStringLiteral("favouriteStation"))), std::optional<QString>(QStringLiteral("rock")));
    EXPECT_EQ(file.get(QStringLiteral("favouriteStation")), std::optional<QString>(QStringLiteral("rock")));
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("preferences error: ")).size(), 1);
}

TEST_F(PreferenceFileTest, NotificationSettingsAnswerAtOnceThatTheyAreNotAvailable) {
    MethodChannel channel(QStringLiteral("de.tamsel.tamsel_fm/permissions"));
    PreferenceFile file(path());
    file.serve(channel);
    auto task = channel.invokeMethod(QStringLiteral("openNotificationSettings"));
    ASSERT_TRUE(task.isReady()) << "answered without waiting";
    const MethodResult result = await(std::move(task));
    EXPECT_TRUE(result.failed());
    EXPECT_EQ(await(channel.invokeMethod(QStringLiteral("somethingElse"))).failed(), true);
}

}  // namespace
}  // namespace tamsel::host
