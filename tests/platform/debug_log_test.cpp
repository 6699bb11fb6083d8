// The debug log takes outside text: nothing in it can forge a line, drive the terminal, leak a
// password from an address or flood the log.
#include "platform/debug_log.h"

#include <gtest/gtest.h>

namespace tamsel {
namespace {

TEST(DebugLog, OutsideTextCannotForgeLinesOrLeakPasswords) {
    struct Case {
        const char *why;
        QString error;
        QString logged;
    };
    const Case cases[] = {
        {"a forged line", QStringLiteral("200 {}\nstations error: FORGED LINE"),
         QStringLiteral("x: 200 {}\\nstations error: FORGED LINE")},
        {"terminal escapes", QStringLiteral("\x1b[2J\x1b]0;title\x07\r\tend"),
         QStringLiteral("x: \\x1b[2J\\x1b]0;title\\x07\\r\\tend")},
        {"C1 controls and separators", QStringLiteral("a\u0085b\u009bc\u2028d\u2029e\u007f"),
         QStringLiteral("x: a\\x85b\\x9bc\\u2028d\\u2029e\\x7f")},
        {"user and password in an address",
         QStringLiteral("Spotify resolve: http://apiuser:s3cret@api.example.org:8080/fm?u=a@b"),
         QStringLiteral("x: Spotify resolve: http://api.example.org:8080/fm?u=a@b")},
        {"a user alone, and two addresses", QStringLiteral("from HTTPS://me@a.example/x to ftp://u:p@b/y"),
         QStringLiteral("x: from HTTPS://a.example/x to ftp://b/y")},
        {"an @ after the host is kept", QStringLiteral("http://host/path@x mail a@b.c"),
         QStringLiteral("x: http://host/path@x mail a@b.c")},
        {"German text is left alone", QStringLiteral("Grüße – 😀"), QStringLiteral("x: Grüße – 😀")},
        {"a flood", QString(kMaxLogLine + 500, u'y'),
         QStringLiteral("x: ") + QString(kMaxLogLine - 3, u'y') + QStringLiteral(" … (503 more characters)")},
    };
    LogCapture log;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        log.clear();
        debugLog(QStringLiteral("x: "), c.error);
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_EQ(log.lines()[0], c.logged);
    }
}

}  // namespace
}  // namespace tamsel
