// The Linux host's preference file behind the preference channel: round trip, a restart keeps the
// favourite, a corrupt, unreadable, oversized or non-regular file, values of the wrong type, a
// write that fails at any step, a folder that cannot be written, and the notification settings
// that the desktop does not have.
#include "linux/preference_file.h"
#include "platform/debug_log.h"
#include "platform/local_prefs.h"

#include "await_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace tamsel::host {
namespace {

// Waits for the task and returns its value, or a default T when there is none. For a preference
// that default is nullopt, the same as an unset key.
template <typename T>
T await(QCoro::Task<T> task) {
    return tamsel::test::awaitTask(std::move(task)).value_or(T{});
}

// There is no value to compare here, so a task that does not finish fails the test directly.
void awaitVoid(QCoro::Task<> task) { EXPECT_TRUE(tamsel::test::awaitTask(std::move(task))); }

// Each test has a temporary folder of its own, removed with the fixture. The tamsel_fm folder in
// it does not exist at first: a test makes it, or the first successful write of PreferenceFile has
// to.
class PreferenceFileTest : public ::testing::Test {
protected:
    QString path() const { return _dir.path() + QStringLiteral("/tamsel_fm/preferences.json"); }
    // Puts exact bytes in place of the file, replacing what an earlier round left. The file is
    // closed on return, so a PreferenceFile made afterwards sees all of it.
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
        // The inner block ends the channel, the file object and the preferences together, as a
        // restart would. What the second set finds can only have come from the disk.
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
    // Read through a new object, past the channel, so the value must be on disk. Qt treats null
    // and empty strings as equal; what counts is that the optional holds a value at all.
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
        // A new capture for each round, so the count below covers this file object only.
        LogCapture log;
        PreferenceFile file(path());
        EXPECT_EQ(file.get(QStringLiteral("favouriteStation")), std::nullopt);
        EXPECT_EQ(file.get(QStringLiteral("notifDialogShown")), std::nullopt);
        // Two reads gave one line: the second get() must not report the same broken file again.
        EXPECT_EQ(log.linesStartingWith(QStringLiteral("preferences error: ")).size(), 1);
        file.set(QStringLiteral("favouriteStation"), QStringLiteral("jazz"));
        EXPECT_EQ(PreferenceFile(path()).get(QStringLiteral("favouriteStation")),
                  std::optional<QString>(QStringLiteral("jazz")))
            << "the next write makes the file whole again";
    }
    // Values that are not texts are skipped, the others kept, and the skipped ones named.
    write(R"({"favouriteStation": 7, "notifDialogShown": "1", "volume": [1]})");
    LogCapture log;
    // Two of the three values are not texts, hence the count of 2 in the message. They share one
    // line, and the text between them is still delivered.
    PreferenceFile mixed(path());
    EXPECT_EQ(mixed.get(QStringLiteral("favouriteStation")), std::nullopt);
    EXPECT_EQ(mixed.get(QStringLiteral("notifDialogShown")), std::optional<QString>(QStringLiteral("1")));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].endsWith(
        u"2 values that are not texts skipped (favouriteStation is a number, volume is a list)"))
        << log.lines()[0].toStdString();
}

TEST_F(PreferenceFileTest, WhatIsNoSmallRegularFileIsRefusedBeforeReadingAndReplacedByTheNextWrite) {
    struct Case {
        const char *why;
        std::function<void(const QString &)> make;
        const char *logged;
    };
    // The large file is valid JSON with a favourite in it, so only its size of a little over 2 MB
    // can be the reason for nullopt.
    const std::vector<Case> cases = {
        // Opened for reading as a FIFO is, the open would wait for a writer for ever.
        {"a FIFO", [](const QString &p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
         "not a regular file"},
        {"a valid file of 2 MB",
         [](const QString &p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(R"({"favouriteStation": "lofi", "padding": ")");
             f.write(QByteArray(2 * 1024 * 1024, 'x'));
             f.write(R"("})");
         },
         "more than a preference file holds"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        QDir().mkpath(_dir.path() + QStringLiteral("/tamsel_fm"));
        // The round before left a regular file at this path, and mkfifo fails on a name that
        // exists.
        QFile::remove(path());
        c.make(path());
        LogCapture log;
        PreferenceFile file(path());
        EXPECT_EQ(file.get(QStringLiteral("favouriteStation")), std::nullopt);
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].contains(QLatin1String(c.logged))) << log.lines()[0].toStdString();
        file.set(QStringLiteral("favouriteStation"), QStringLiteral("jazz"));
        // A regular file shows that the FIFO was replaced and not written into. Fewer than 100
        // bytes shows that the padding was not carried over.
        EXPECT_TRUE(QFileInfo(path()).isFile());
        EXPECT_LT(QFileInfo(path()).size(), 100);
        EXPECT_EQ(PreferenceFile(path()).get(QStringLiteral("favouriteStation")),
                  std::optional<QString>(QStringLiteral("jazz")));
    }
}

// The write seam: the step named in g_failing fails (once it is reached), the others are the
// system's own. A write that fails after some bytes models a disk that fills up mid-write.
const char *g_failing = "";
// Write calls since a test last set it to 0. "write later" lets the first call through and fails
// from the second on.
int g_writes = 0;

// Starts from the system's calls and replaces four of them. The lambdas capture nothing, so they
// take their orders from the two globals above, and a test can switch the failing step while a
// PreferenceFile is in use.
PreferenceFile::FileOps failingOps() {
    PreferenceFile::FileOps ops = PreferenceFile::FileOps::system();
    ops.write = [](int fd, const void *data, size_t size) -> ssize_t {
        ++g_writes;
        // With "write later" and a counter at 0, the first call stores at most 16 bytes and the
        // next reports a full disk, so part of the new file is already written.
        if (std::strcmp(g_failing, "write") == 0 || (std::strcmp(g_failing, "write later") == 0 && g_writes > 1)) {
            errno = ENOSPC;
            return -1;
        }
        // Short writes, so a failure can come after part of the file.
        return ::write(fd, data, std::min<size_t>(size, 16));
    };
    ops.fsync = [](int fd) {
        if (std::strcmp(g_failing, "fsync") != 0) return ::fsync(fd);
        errno = ENOSPC;
        return -1;
    };
    ops.close = [](int fd) {
        // The descriptor is really closed before the failure is reported, so the faked error leaks
        // nothing.
        const int rc = ::close(fd);
        if (std::strcmp(g_failing, "close") != 0) return rc;
        errno = EIO;
        return -1;
    };
    ops.rename = [](const char *from, const char *to) {
        // The rename is not carried out, so the finished new file still lies under its temporary
        // name and the caller has to remove it.
        if (std::strcmp(g_failing, "rename") != 0) return ::rename(from, to);
        errno = EXDEV;
        return -1;
    };
    return ops;
}

TEST_F(PreferenceFileTest, AWriteThatFailsAtAnyStepKeepsThePreviousFileAndLogsOnce) {
    struct Case {
        const char *why;
        const char *failing;
        const char *logged;
    };
    const std::vector<Case> cases = {
        {"a full disk at the first write", "write", "write failed: No space left on device"},
        {"a disk that fills up mid-write", "write later", "write failed: No space left on device"},
        {"a flush that fails", "fsync", "flush failed"},
        {"a close that fails", "close", "close failed: Input/output error"},
        {"a rename that fails", "rename", "rename failed"},
    };
    const QByteArray previous = R"({"favouriteStation": "lofi", "notifDialogShown": "1"})";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        write(previous);
        g_failing = c.failing;
        LogCapture log;
        PreferenceFile file(path(), failingOps());
        // Reset once for both changes below. With "write later" the first change breaks off
        // mid-file, and the second, with the counter already past 1, at its first write.
        g_writes = 0;
        file.set(QStringLiteral("favouriteStation"), QStringLiteral("jazz"));
        file.set(QStringLiteral("favouriteStation"), QStringLiteral("rock"));
        EXPECT_EQ(file.get(QStringLiteral("favouriteStation")), std::optional<QString>(QStringLiteral("rock")))
            << "kept in memory for the run";
        QFile onDisk(path());
        ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly));
        // Compared byte by byte: the old file must be untouched, not merely still readable.
        EXPECT_EQ(onDisk.readAll(), previous);
        // Hidden files are listed too, so a temporary file whose name begins with a dot would also
        // be found.
        EXPECT_EQ(QDir(_dir.path() + QStringLiteral("/tamsel_fm")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("preferences.json")})
            << "the new file is removed";
        // Two changes failed but one line was logged: a repeated failure stays quiet until a write
        // has succeeded.
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith(u"preferences error: "));
        EXPECT_TRUE(log.lines()[0].contains(QLatin1String(c.logged))) << log.lines()[0].toStdString();

        // Room again: the next change writes the file whole; a later failure is logged again.
        g_failing = "";
        file.set(QStringLiteral("favouriteStation"), QStringLiteral("pop"));
        EXPECT_EQ(PreferenceFile(path()).get(QStringLiteral("favouriteStation")),
                  std::optional<QString>(QStringLiteral("pop")));
        g_failing = c.failing;
        // The successful write above raised the counter; without the reset, "write later" would
        // fail at once instead of after the first piece.
        g_writes = 0;
        file.set(QStringLiteral("favouriteStation"), QStringLiteral("jazz"));
        // The second line shows that the success in between made failures count as new again.
        EXPECT_EQ(log.lines().size(), 2);
        EXPECT_EQ(PreferenceFile(path()).get(QStringLiteral("favouriteStation")),
                  std::optional<QString>(QStringLiteral("pop")));
    }
    // The switch is global and would otherwise reach any later test that uses failingOps().
    g_failing = "";
}

TEST_F(PreferenceFileTest, AFileThatCannotBeReadIsLoggedOnceAndReadAsEmpty) {
    // A folder where the file should be cannot be opened for reading, not even by root.
    ASSERT_TRUE(QDir().mkpath(path()));
    // Reading and writing fail separately here: the folder cannot be read as a file, and a file
    // cannot be renamed over it either. That is why two lines are expected below.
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
    // The task has to finish although nothing can be stored; the failure shows in the log and the
    // value lives on in memory.
    awaitVoid(prefs.set(QStringLiteral("favouriteStation"), QStringLiteral("lofi")));
    awaitVoid(prefs.set(QStringLiteral("favouriteStation"), QStringLiteral("rock")));
    EXPECT_EQ(await(prefs.get(QStringLiteral("favouriteStation"))), std::optional<QString>(QStringLiteral("rock")));
    EXPECT_EQ(file.get(QStringLiteral("favouriteStation")), std::optional<QString>(QStringLiteral("rock")));
    // One line for the whole run, with both failed changes and the reading before them included.
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("preferences error: ")).size(), 1);
}

TEST_F(PreferenceFileTest, NotificationSettingsAnswerAtOnceThatTheyAreNotAvailable) {
    MethodChannel channel(QStringLiteral("de.tamsel.tamsel_fm/permissions"));
    PreferenceFile file(path());
    file.serve(channel);
    auto task = channel.invokeMethod(QStringLiteral("openNotificationSettings"));
    // Checked before anything turns the event loop, so the answer must have been given within the
    // call itself.
    ASSERT_TRUE(task.isReady()) << "answered without waiting";
    const MethodResult result = await(std::move(task));
    EXPECT_TRUE(result.failed());
    // A method name that the host does not know has to fail as well, not wait for an answer.
    EXPECT_EQ(await(channel.invokeMethod(QStringLiteral("somethingElse"))).failed(), true);
}

}  // namespace
}  // namespace tamsel::host
