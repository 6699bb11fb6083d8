/*
 * Checks how the answer with the song requests is read and turned into what a list shows.
 * parseRequests makes records from the body and says with its kind whether the list may be
 * replaced; relativeTime, statusChip, requestsHeading and shownMessage then derive texts and
 * colours from the records. These are plain functions without stored state. The current time is
 * passed in as an argument, so the results don't depend on when the tests run.
 */
#include "requests/request_list.h"

#include "platform/virtual_time.h"
#include "test_printers.h"

#include <gtest/gtest.h>

#include <optional>

namespace tamsel {
namespace {

TEST(RequestList, RelativeTimeAtItsBoundaries) {
    const auto time = VirtualTime::create();
    // One fixed moment serves both to build the stamps and to read them, so the distances in the
    // table are exact.
    const QDateTime now = time->now();
    const auto local = [&](qint64 secsAgo) { return now.addSecs(-secsAgo).toString(Qt::ISODate); };
    const auto utc = [&](qint64 secsAgo) { return now.toUTC().addSecs(-secsAgo).toString(Qt::ISODate); };
    // 5 * 3600 + 1800 seconds is the offset +05:30. The half hour matters: code that reads whole
    // hours alone would be 30 minutes off.
    const auto india = [&](qint64 secsAgo) {
        return now.toOffsetFromUtc(5 * 3600 + 1800).addSecs(-secsAgo).toString(Qt::ISODate);
    };
    struct Case {
        const char *why;
        QString createdAt;
        std::optional<QString> expected;
    };
    // Units are cut, never rounded: 3599 s / 60 gives 59 minutes, 23 h 59 min is 86340 s and still
    // under the 86400 s of a day, and 3 days 23 h stays at 3. A future time counts as now instead
    // of giving a negative number. Text that is no valid date gives no value, which is different
    // from "gerade eben".
    const Case cases[] = {
        {"59 s is still now", local(59), QStringLiteral("gerade eben")},
        {"60 s is one minute", local(60), QStringLiteral("vor 1 Min.")},
        {"59 min 59 s stays in minutes", local(3599), QStringLiteral("vor 59 Min.")},
        {"60 min is one hour", local(3600), QStringLiteral("vor 1 Std.")},
        {"23 h 59 min stays in hours", local(23 * 3600 + 59 * 60), QStringLiteral("vor 23 Std.")},
        {"24 h is one day, said as Tagen", local(24 * 3600), QStringLiteral("vor 1 Tagen")},
        {"days are cut towards zero", local(3 * 86400 + 23 * 3600), QStringLiteral("vor 3 Tagen")},
        {"a time in the future", local(-2 * 3600), QStringLiteral("gerade eben")},
        {"milliseconds short of a minute", now.addMSecs(-59999).toString(Qt::ISODateWithMs),
         QStringLiteral("gerade eben")},
        {"UTC with Z is converted", utc(5 * 60), QStringLiteral("vor 5 Min.")},
        {"an offset is converted", india(2 * 3600), QStringLiteral("vor 2 Std.")},
        {"a space between date and time", local(120).replace(u'T', u' '), QStringLiteral("vor 2 Min.")},
        {"microseconds and Z", utc(90).replace(u'Z', QStringLiteral(".123456Z")), QStringLiteral("vor 1 Min.")},
        {"offset without colon", india(600).replace(QStringLiteral("+05:30"), QStringLiteral("+0530")),
         QStringLiteral("vor 10 Min.")},
        {"empty", QString(), std::nullopt},
        {"words", QStringLiteral("gestern"), std::nullopt},
        {"no such month", QStringLiteral("2026-13-01T10:00:00"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(relativeTime(c.createdAt, now), c.expected) << c.createdAt;
    }
}

TEST(RequestList, StatusChipComparesExactly) {
    struct Case {
        const char *why;
        const char *record;
        const char *label;
        Argb color;
    };
    // Three exact words have a chip of their own besides "pending"; whatever else comes in is
    // shown as pending. There is no trimming and no folding of case, so " played" and "Approved"
    // end up there too.
    const Case cases[] = {
        {"approved", R"({"status":"approved"})", "Genehmigt", 0xFF00E676},
        {"denied", R"({"status":"denied"})", "Abgelehnt", 0xFFFF5252},
        {"played", R"({"status":"played"})", "Gespielt", 0xFF6C63FF},
        {"pending", R"({"status":"pending"})", "Ausstehend", 0xFFFF9800},
        {"missing", R"({})", "Ausstehend", 0xFFFF9800},
        {"null", R"({"status":null})", "Ausstehend", 0xFFFF9800},
        {"unknown", R"({"status":"queued"})", "Ausstehend", 0xFFFF9800},
        {"capitalised", R"({"status":"Approved"})", "Ausstehend", 0xFFFF9800},
        {"padded", R"({"status":" played"})", "Ausstehend", 0xFFFF9800},
        {"not a text", R"({"status":1})", "Ausstehend", 0xFFFF9800},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // The record goes through fromJson first, so the test also covers how a missing, null or
        // numeric status reaches statusChip.
        const StatusChip chip = statusChip(SongRequest::fromJson(Json::parse(c.record)).status);
        EXPECT_EQ(chip.label, QString::fromUtf8(c.label));
        EXPECT_EQ(chip.color, c.color);
    }
}

TEST(RequestList, ParsingSkipsNonObjectsAndReadsValuesAsText) {
    // The five leading entries are no objects and are dropped, which leaves two records. In the
    // first one the values have the wrong types on purpose.
    const auto result = parseRequests(QStringLiteral(R"([1, "x", null, [], true,
        {"artist":"  Die Ärzte ","title":7,"requester":null,"message":{"a":1},"status":false,"createdAt":12},
        {"artist":"B","title":"🎸","requester":"Jörg","message":"Bitte!","createdAt":"2026-12-15T11:00:00"}])"));
    ASSERT_EQ(result.kind, decltype(result)::ok);
    // Must stop the test on a wrong size, since the references below point into this vector.
    ASSERT_EQ(result.value.size(), 2u);
    const SongRequest &odd = result.value[0];
    // Reading keeps outer blanks; trimming is done by requestBody when a request is sent.
    EXPECT_EQ(odd.artist, QStringLiteral("  Die Ärzte "));
    EXPECT_EQ(odd.title, QStringLiteral("7"));
    EXPECT_EQ(odd.requester, QString());
    // A value that is no text is kept as its compact JSON, while null becomes an empty string.
    EXPECT_EQ(odd.message, QStringLiteral(R"({"a":1})"));
    EXPECT_EQ(odd.status, QStringLiteral("false"));
    EXPECT_EQ(odd.createdAt, QStringLiteral("12"));
    // "12" is kept as text but is no date, so no time can be shown for it.
    EXPECT_EQ(relativeTime(odd.createdAt, QDateTime(QDate(2026, 12, 15), QTime(12, 0))), std::nullopt);
    const SongRequest &plain = result.value[1];
    EXPECT_EQ(plain.title, QStringLiteral("🎸"));
    EXPECT_EQ(plain.requester, QStringLiteral("Jörg"));
    // A missing status becomes "pending", whereas the false above became the text "false". Both
    // lead to the same chip.
    EXPECT_EQ(plain.status, QStringLiteral("pending"));
    EXPECT_EQ(relativeTime(plain.createdAt, QDateTime(QDate(2026, 12, 15), QTime(12, 0))),
              QStringLiteral("vor 1 Std."));
}

TEST(RequestList, BodiesOfAnotherShapeLeaveTheListAlone) {
    struct Case {
        const char *why;
        const char *body;
        ParseResult<std::vector<SongRequest>>::Kind kind;
        std::size_t records;
    };
    // The first three rows yield no records, yet they differ: "ok" with none means the list is now
    // empty, "ignored" means the body says nothing about the list. Valid JSON of another shape is
    // ignored; text that is no JSON, including an empty body, fails.
    const Case cases[] = {
        {"an empty array empties the list", "[]", ParseResult<std::vector<SongRequest>>::ok, 0},
        {"an object is dropped silently", R"({"requests":[{}]})", ParseResult<std::vector<SongRequest>>::ignored, 0},
        {"JSON null is dropped silently", "null", ParseResult<std::vector<SongRequest>>::ignored, 0},
        {"an HTML page fails", "<html>502</html>", ParseResult<std::vector<SongRequest>>::failed, 0},
        {"an empty body fails", "", ParseResult<std::vector<SongRequest>>::failed, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const auto result = parseRequests(QString::fromUtf8(c.body));
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.value.size(), c.records);
        // An error text is present exactly when the kind is failed, so an ignored body carries
        // none.
        EXPECT_EQ(result.error.isEmpty(), c.kind != ParseResult<std::vector<SongRequest>>::failed);
    }
}

TEST(RequestList, AThousandRecordsAreAllKeptAndCounted) {
    QString body = QStringLiteral("[");
    for (int i = 0; i < 1000; ++i) {
        // The comma goes before each record but the first, because JSON allows none after the
        // last.
        if (i) body += u',';
        // arg() replaces both places marked %1, so one number fills artist and title.
        body += QStringLiteral(R"({"artist":"Artist %1","title":"Title %1","status":"played"})").arg(i);
    }
    body += u']';
    const auto result = parseRequests(body);
    ASSERT_EQ(result.kind, decltype(result)::ok);
    ASSERT_EQ(result.value.size(), 1000u);
    EXPECT_EQ(result.value.back().artist, QStringLiteral("Artist 999"));
    EXPECT_EQ(requestsHeading(qsizetype(result.value.size())), QStringLiteral("Requests (1000)"));
    // Makes sure that 1000 records are more than the card limit. Otherwise the heading check could
    // not tell a count of the records from a count of the cards.
    EXPECT_LT(kMaxRequestCards, 1000);
}

TEST(RequestList, AMessageIsShownUpToFiveHundredCharactersNeverHalfACharacter) {
    EXPECT_EQ(shownMessage(QString(500, u'x')), QString(500, u'x'));
    // The ellipsis comes on top of the limit: 501 characters become 500 plus "…".
    EXPECT_EQ(shownMessage(QString(501, u'x')), QString(500, u'x') + QStringLiteral("…"));
    // An emoji (two UTF-16 units) across the cut is left out whole.
    const QString emoji = QStringLiteral("😀");
    // 499 + 2 + 1 units are 502, and a cut at 500 would fall between the two halves of the emoji.
    // The cut moves back to 499, so no lone surrogate is left.
    EXPECT_EQ(shownMessage(QString(499, u'x') + emoji + u'y'), QString(499, u'x') + QStringLiteral("…"));
    EXPECT_EQ(shownMessage(QString()), QString());
}

}  // namespace
}  // namespace tamsel
