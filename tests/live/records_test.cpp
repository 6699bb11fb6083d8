/*
 * Pins how JSON from the radio servers is turned into records, without a network or a service. The
 * first tests cover the helpers that read single values as numbers or texts and filter out
 * placeholder texts. The next ones pass small objects through fromJson() and check what the
 * records derive from them, such as labels, keys and places in the week. The parse functions get
 * whole answers and return a kind, the value, an error text and a note on what was cut. The tests
 * share no state, and most of them run through a table of cases.
 */
#include "live/records.h"
#include "live/live_parse.h"

#include <gtest/gtest.h>

namespace tamsel {
namespace {

Json parse(const char *text) { return Json::parse(text); }

// Reading never fails: what is no number gives 0. The callers can't tell a real 0 from an
// unreadable value.
TEST(LiveHelpers, AsIntReadsWhatServersSend) {
    struct Case {
        const char *json;
        std::int64_t expected;
    };
    // JSON numbers are rounded with halves going away from zero, so 3.5 gives 4 and -3.5 gives -4,
    // and numbers too large stop at the maximum. Texts follow other rules: they are trimmed, may
    // have a sign and a 0x prefix, and must read as a whole number to the end. So the text "3.5"
    // gives 0, and a text out of range gives 0 instead of the maximum.
    const Case cases[] = {
        {"42", 42},
        {"-7", -7},
        {"3.5", 4},
        {"-3.5", -4},
        {"2.4999", 2},
        {"12.0", 12},
        {"\" 42 \"", 42},
        {"\"+5\"", 5},
        {"\"-12\"", -12},
        {"\"0x1F\"", 31},
        {"\"-0x10\"", -16},
        {"\"4x\"", 0},
        {"\"\"", 0},
        {"\"0x\"", 0},
        {"\"3.5\"", 0},
        {"\"99999999999999999999\"", 0},  // out of range does not read
        {"\"-9223372036854775808\"", std::numeric_limits<std::int64_t>::min()},
        {"18446744073709551615", std::numeric_limits<std::int64_t>::max()},
        {"1e300", std::numeric_limits<std::int64_t>::max()},
        {"true", 0},
        {"null", 0},
        {"[1]", 0},
        {"{\"a\":1}", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(asInt(parse(c.json)), c.expected) << c.json;
    // A value of the library's plain json type is accepted as well.
    EXPECT_EQ(asInt(nlohmann::json(3.5)), 4);
}

TEST(LiveHelpers, AsStrTrimsAndWritesOtherValuesAsText) {
    struct Case {
        const char *json;
        const char *expected;
    };
    // Null becomes an empty text and not the word "null". Numbers, booleans and lists come out as
    // their compact JSON text.
    const Case cases[] = {
        {"null", ""},
        {"\"  a b  \"", "a b"},
        {"\"\\u00a0x\\t\\n\"", "x"},  // Unicode white space counts too
        {"7", "7"},
        {"-7", "-7"},
        {"3.5", "3.5"},
        {"true", "true"},
        {"[1,\"a\"]", "[1,\"a\"]"},
    };
    for (const auto &c : cases) EXPECT_EQ(asStr(parse(c.json)), QString::fromUtf8(c.expected)) << c.json;
}

TEST(LiveHelpers, JunkIsAWholePlaceholderText) {
    // The comparison ignores case and outer white space, and an empty or blank text counts as junk
    // too.
    for (const char *junk : {"", "  ", "unknown", "Unknown", " NULL ", "Stream Name", "unspecified description",
                             "VARIOUS", "No Title", "null"})
        EXPECT_TRUE(isJunk(QString::fromUtf8(junk))) << junk;
    // The whole text has to match. A real artist or title that merely contains such a word must
    // stay, or songs would lose their names.
    for (const char *fine : {"Unknown Artist", "Various Artists", "nulls", "Song", "-"})
        EXPECT_FALSE(isJunk(QString::fromUtf8(fine))) << fine;
    // clean() turns junk into nullopt, so the records hold either a usable text or nothing.
    EXPECT_EQ(clean(QStringLiteral("Unknown")), std::nullopt);
    EXPECT_EQ(clean(QStringLiteral("Song")), QStringLiteral("Song"));
}

TEST(Station, ReadsFieldsTolerantlyAndMapsAvailabilityExactly) {
    const Station s = Station::fromJson(parse(
        R"({"id":" lofi ","name":"Lo-Fi","genre":null,"availability":"coming_soon","streamUrl":"https://s/lofi"})"));
    EXPECT_EQ(s.id, "lofi");
    EXPECT_EQ(s.name, "Lo-Fi");
    // A null field reads as empty text, the same as a missing one would.
    EXPECT_EQ(s.genre, "");
    EXPECT_EQ(s.availability, Availability::comingSoon);
    EXPECT_EQ(s.streamUrl, "https://s/lofi");

    struct Case {
        const char *json;
        Availability expected;
    };
    // Outer blanks are removed, but case and spelling must match. The server's word is
    // "coming_soon"; the enumerator's own name "comingSoon" is not understood. Whatever doesn't
    // match becomes unknown and does not make the station fail.
    const Case cases[] = {
        {R"({"availability":"available"})", Availability::available},
        {R"({"availability":" maintenance "})", Availability::maintenance},
        {R"({"availability":"Available"})", Availability::unknown},
        {R"({"availability":"comingSoon"})", Availability::unknown},
        {R"({"availability":1})", Availability::unknown},
        {R"({})", Availability::unknown},
    };
    for (const auto &c : cases) EXPECT_EQ(Station::fromJson(parse(c.json)).availability, c.expected) << c.json;
    // Stations are never junk-filtered, only trimmed.
    EXPECT_EQ(Station::fromJson(parse(R"({"name":"Unknown"})")).name, "Unknown");
}

TEST(LiveStatus, ParsesNumbersAsStringsAndDropsJunkMetadata) {
    const LiveStatus s = LiveStatus::fromJson(parse(R"({
        "stream_title":"Stream Name","artist":"Unknown","title":"  Song ","listeners":"12",
        "listeners_peak":30.6,"bitrate":"128","samplerate":44100,"channels":"2","genre":"Pop",
        "server_type":"audio/mpeg"})"));
    // A placeholder sent by the server is stored as if the field were missing, so display() needs
    // no filter of its own.
    EXPECT_EQ(s.streamTitle, std::nullopt);
    EXPECT_EQ(s.artist, std::nullopt);
    EXPECT_EQ(s.title, QStringLiteral("Song"));
    EXPECT_EQ(s.listeners, 12);
    // 30.6 is rounded to 31 and not cut to 30.
    EXPECT_EQ(s.listenersPeak, 31);
    EXPECT_EQ(s.bitrate, 128);
    EXPECT_EQ(s.samplerate, 44100);
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.serverType, QStringLiteral("audio/mpeg"));
    // The artist was junk, which leaves the title to stand alone.
    EXPECT_EQ(s.display(), QStringLiteral("Song"));

    // An empty object gives a complete record: counts are 0, texts are nullopt, and the format
    // label is empty.
    const LiveStatus empty = LiveStatus::fromJson(parse("{}"));
    EXPECT_EQ(empty.display(), std::nullopt);
    EXPECT_EQ(empty.listeners, 0);
    EXPECT_EQ(empty.serverType, std::nullopt);
    EXPECT_EQ(empty.formatLabel(), "");
}

TEST(LiveStatus, DisplayPrefersArtistAndTitleThenTitleThenStreamTitle) {
    struct Case {
        const char *json;
        std::optional<QString> expected;
    };
    // An artist counts only together with a title. With "Daft Punk" and no title the stream title
    // wins, and an artist alone shows nothing. A junk title is treated like a missing one, so "
    // NULL " falls through to the stream title.
    const Case cases[] = {
        {R"({"artist":"Daft Punk","title":"One More Time","stream_title":"x"})",
         QStringLiteral("Daft Punk \u2013 One More Time")},
        {R"({"artist":"Daft Punk","stream_title":"Live Show"})", QStringLiteral("Live Show")},
        {R"({"title":" NULL ","stream_title":"Live Show"})", QStringLiteral("Live Show")},
        {R"({"stream_title":"Live Show"})", QStringLiteral("Live Show")},
        {R"({"artist":"A"})", std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(LiveStatus::fromJson(parse(c.json)).display(), c.expected) << c.json;
}

TEST(LiveStatus, FormatLabelJoinsCodecBitrateAndChannels) {
    struct Case {
        const char *json;
        const char *expected;
    };
    // The codec is the part after the slash in capitals, or the whole text if there is no slash;
    // "audio/mpeg" becomes MP3 by a rule of its own. A part without a usable value is left out
    // together with its separator, as with a bitrate of 0 or -5. Six channels have no name here,
    // so that part is missing too.
    const Case cases[] = {
        {R"({"server_type":"audio/mpeg","bitrate":128,"channels":2})", "MP3 \u00B7 128 kbps \u00B7 Stereo"},
        {R"({"server_type":"audio/aacp","bitrate":0,"channels":6})", "AACP"},
        {R"({"server_type":"application/ogg","channels":1})", "OGG \u00B7 Mono"},
        {R"({"server_type":"opus","bitrate":"64"})", "OPUS \u00B7 64 kbps"},
        {R"({"server_type":"audio/MPEG"})", "MPEG"},  // the MP3 rule is case-sensitive
        {R"({"bitrate":-5,"channels":2})", "Stereo"},
        {R"({})", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LiveStatus::fromJson(parse(c.json)).formatLabel(), QString::fromUtf8(c.expected)) << c.json;
}

TEST(TrackPlay, LabelShareTextDurationAndKey) {
    const QDateTime t0(QDate(2026, 12, 15), QTime(12, 0));
    const TrackPlay withArtist{QStringLiteral("Daft Punk"), QStringLiteral("One More Time"), t0, t0.addSecs(15)};
    // Start and end are the same, as after a single poll, which makes the time heard 0 seconds.
    const TrackPlay titleOnly{std::nullopt, QStringLiteral("Jingle"), t0, t0};
    EXPECT_EQ(withArtist.label(), QStringLiteral("Daft Punk \u2013 One More Time"));
    EXPECT_EQ(titleOnly.label(), "Jingle");
    EXPECT_EQ(withArtist.shareText(QStringLiteral("https://tamsel.fm")),
              QStringLiteral("Daft Punk \u2013 One More Time \u2013 gerade auf Tamsel FM geh\u00F6rt \U0001F3A7 "
                             "https://tamsel.fm"));
    EXPECT_EQ(withArtist.heardFor(), std::chrono::seconds(15));
    EXPECT_EQ(titleOnly.heardFor(), std::chrono::seconds(0));
    // The key is in lower case with a bar between artist and title, so it suits comparison and not
    // display.
    EXPECT_EQ(withArtist.key(), "daft punk|one more time");

    struct Case {
        std::optional<QString> artist;
        QString title;
        QString expected;
    };
    // Runs of white space, tabs and no-break spaces included, shrink to one blank, and the ends
    // are trimmed. Spellings that differ only in this or in case therefore share a key. A missing
    // artist leaves the bar in front. Lower-casing keeps the sharp s and doesn't turn it into
    // "ss".
    const Case cases[] = {
        {std::nullopt, QStringLiteral("  Hello   World "), QStringLiteral("|hello world")},
        {QStringLiteral("Daft  Punk"), QStringLiteral("Song"), QStringLiteral("daft punk|song")},
        {QStringLiteral("daft punk "), QStringLiteral(" song"), QStringLiteral("daft punk|song")},
        {QStringLiteral("Daft\u00A0\tPunk"), QStringLiteral("SONG"), QStringLiteral("daft punk|song")},
        {QStringLiteral("\u00C4RZTE"), QStringLiteral("Stra\u00DFe"), QStringLiteral("\u00E4rzte|stra\u00DFe")},
    };
    for (const auto &c : cases) EXPECT_EQ(TrackPlay::keyOf(c.artist, c.title), c.expected) << c.title.toStdString();
}

TEST(ShowSlot, ReadsTimesAndPlacesTheSlotInTheWeek) {
    const ShowSlot slot = ShowSlot::fromJson(parse(
        R"({"id":"1","day":"Montag","timeStart":"22:00","timeEnd":"02:00","show":"Nachtschicht","host":"Ana","order":3})"));
    EXPECT_EQ(slot.show, "Nachtschicht");
    EXPECT_EQ(slot.host, "Ana");
    EXPECT_EQ(slot.timeRange(), QStringLiteral("22:00 \u2013 02:00"));

    // The week figures are minutes since Monday 00:00, so a day adds 1440 and the week has 10080.
    struct Case {
        const char *day, *start, *end;
        int weekday, weekStart, weekEnd;
    };
    // An end that is not later than the start moves to the next day: Monday 22:00 to 02:00 is 1320
    // to 120 + 1440 = 1560. Sunday 23:00 is 6 * 1440 + 1380 = 10020, and its end 10140 is not
    // wrapped back to Monday, so a comparison with the current minute has to allow for that. An
    // unknown day gives -1 for all three.
    const Case cases[] = {
        {"Montag", "22:00", "02:00", 0, 1320, 1560},     // past midnight ends on Tuesday
        {"Mittwoch", "00:00", "00:00", 2, 2880, 4320},   // equal start and end: 24 hours
        {"Sonntag", "23:00", "01:00", 6, 10020, 10140},  // beyond the week's last minute
        {"Freitag", "06:00", "10:00", 4, 6120, 6360},
        {"montag", "06:00", "10:00", -1, -1, -1},  // names are case-sensitive
        {"Mo", "06:00", "10:00", -1, -1, -1},
        {"Dienstag", "25:99", "x", 1, 1440 + 1599, 1440 + 0 + 1440},
    };
    for (const auto &c : cases) {
        // The fields are set directly, so this covers the arithmetic alone and not the reading of
        // JSON.
        ShowSlot s;
        s.day = QString::fromUtf8(c.day);
        s.timeStart = QString::fromUtf8(c.start);
        s.timeEnd = QString::fromUtf8(c.end);
        EXPECT_EQ(s.weekdayIndex(), c.weekday) << c.day << ' ' << c.start;
        EXPECT_EQ(s.weekStart(), c.weekStart) << c.day << ' ' << c.start;
        EXPECT_EQ(s.weekEnd(), c.weekEnd) << c.day << ' ' << c.start;
    }

    struct MinutesCase {
        const char *text;
        int expected;
    };
    // Hours times 60 plus minutes, without a range check: "25:99" gives 1500 + 99 = 1599. A part
    // that is no number counts as 0, seconds are ignored, and a text without a colon gives 0 as a
    // whole.
    const MinutesCase minutes[] = {{"06:30", 390}, {"6:05:59", 365}, {"25:99", 1599}, {"ab:10", 10},
                                   {"0630", 0},    {"", 0},          {"12:", 720}};
    for (const auto &c : minutes) EXPECT_EQ(ShowSlot::_minutes(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(LiveParse, RefusesDocumentsNestedTooDeeply) {
    // Builds a list within a list, the given number of levels deep, with nothing inside.
    const auto nested = [](int levels) { return QString(levels, u'[') + QString(levels, u']'); };
    // The id sits two levels deep: in the list and in its station.
    const auto stationWithId = [](const QString &id) {
        return QStringLiteral("[{\"id\":") + id + QStringLiteral("}]");
    };
    struct Case {
        const char *why;
        QString body;
        bool read;
    };
    // The list and its station use two levels, so with a limit of 64 the id may add 62, and 63 is
    // one too many. The million levels must be turned down without a recursive call per level,
    // which would exhaust the stack. In the last case an escaped quote stands before the brackets,
    // so a scan that took it for the end of the text would count them.
    const Case cases[] = {
        {"an id nested as deep as allowed", stationWithId(nested(kMaxJsonDepth - 2)), true},
        {"one level more", stationWithId(nested(kMaxJsonDepth - 1)), false},
        {"a million levels (a body of 2 MB)", stationWithId(nested(1'000'000)), false},
        {"brackets inside a text do not count", stationWithId(QStringLiteral("\"\\\"{") + nested(200) + u'"'), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const auto result = parseStations(c.body);
        if (c.read) {
            ASSERT_EQ(result.kind, result.ok) << result.error.toStdString();
            EXPECT_EQ(result.value.size(), 1u);
        } else {
            // Too much depth fails the whole answer, unlike too many members or too long a text,
            // which are cut.
            EXPECT_EQ(result.kind, result.failed);
            EXPECT_EQ(result.error, QStringLiteral("nested deeper than 64 levels"));
        }
    }
}

// An answer far bigger than the network sends is read in linear time and cut to the limits: a
// list or object keeps its first members, a text its first bytes (whole characters), and the cut
// is reported for the log.
TEST(LiveParse, BigAnswersAreCutToTheLimitsAndSaySo) {
    // 120,000 statuses in a document order that is not the sorted one.
    QString statuses = QStringLiteral("{");
    // The ids run downwards from s120000, so keeping the first members gives a different result
    // from keeping the smallest ones.
    for (int i = 120000; i > 0; --i)
        statuses += QStringLiteral("\"s%1\":{\"listeners\":%1}").arg(i) + (i > 1 ? u',' : u'}');
    const auto many = parseStatuses(statuses);
    ASSERT_EQ(many.kind, many.ok);
    ASSERT_EQ(many.value.size(), kMaxJsonMembers);
    EXPECT_EQ(many.value.front().id, "s120000");
    // 120000 - 10000 + 1 = 110001 is the last one kept.
    EXPECT_EQ(many.value.back().id, QStringLiteral("s%1").arg(120000 - int(kMaxJsonMembers) + 1));
    EXPECT_EQ(many.value.front().status->listeners, 120000);
    EXPECT_EQ(many.cut, QStringLiteral("answer cut to the limits: a list or object of 120000 members (the first "
                                       "10000 kept)"));

    // A list of stations, each with a member too many, and an odd number of bytes before a run of
    // two-byte characters, so the cut falls inside one.
    QString stations = QStringLiteral("[");
    // 12,000 short stations and the long one make 12,001 members. The long one stands last, past
    // the limit, so its text is tested again on its own below.
    for (int i = 0; i < 12000; ++i) stations += QStringLiteral("{\"id\":\"%1\"},").arg(i);
    stations += QStringLiteral("{\"id\":\"long\",\"name\":\"a") + QString(600000, u'ä') + QStringLiteral("\"}]");
    const auto cut = parseStations(stations);
    ASSERT_EQ(cut.kind, cut.ok);
    EXPECT_EQ(cut.value.size(), kMaxJsonMembers);
    EXPECT_TRUE(cut.cut.contains(u"12001 members")) << cut.cut.toStdString();

    const auto longText = parseStations(QStringLiteral("[{\"id\":\"long\",\"name\":\"a") + QString(600000, u'ä') +
                                        QStringLiteral("\",\"genre\":\"Pop\"}]"));
    ASSERT_EQ(longText.kind, longText.ok);
    ASSERT_EQ(longText.value.size(), 1u);
    // One byte for "a" and two for each further character: 4095 of them make 8191 bytes, and the
    // next would end at byte 8193. The cut therefore falls one byte short of the limit instead of
    // splitting a character.
    EXPECT_EQ(longText.value[0].name, u'a' + QString((kMaxJsonTextBytes - 2) / 2, u'ä'));
    EXPECT_EQ(longText.value[0].genre, "Pop") << "the members after a cut text are read";
    // 1 + 2 * 600000 = 1200001 bytes before the cut. The size is measured in UTF-8, not in
    // characters.
    EXPECT_EQ(longText.cut, QStringLiteral("answer cut to the limits: texts of up to 1200001 bytes (cut to 8192)"));

    // Objects deep inside dropped members are skipped whole; what comes after them is read.
    QString nested = QStringLiteral("{\"stations\":[");
    // The last five of these stations and the empty object after them lie past the limit. Their
    // inner lists and objects must be skipped with the brackets in balance, or the end of the
    // answer would be misread.
    for (int i = 0; i < 10005; ++i) nested += QStringLiteral("{\"id\":\"%1\",\"x\":[{\"y\":[1,2]}]},").arg(i);
    nested += QStringLiteral("{}]}");
    const auto skipped = parseStations(nested);
    ASSERT_EQ(skipped.kind, skipped.ok) << skipped.error.toStdString();
    EXPECT_EQ(skipped.value.size(), kMaxJsonMembers);

    const auto small = parseStatuses(QStringLiteral(R"({"rock":{"listeners":1}})"));
    // An empty note means that nothing was cut, so a caller can use it to decide whether to log.
    EXPECT_TRUE(small.cut.isEmpty());
}

TEST(LiveParse, StatusesKeepTheirDocumentOrder) {
    // A repeated member stands where it first comes, with its last value.
    const auto parsed = parseStatuses(
        QStringLiteral(R"({"rock":{"listeners":1},"pop":null,"jazz":{},"rock":{"listeners":2},"ambient":[]})"));
    ASSERT_EQ(parsed.kind, parsed.ok);
    QStringList ids;
    for (const auto &e : parsed.value) ids << e.id;
    // The repeated "rock" appears once, in its first place. A sorted container would put "ambient"
    // in front.
    EXPECT_EQ(ids, (QStringList{"rock", "pop", "jazz", "ambient"}));
    EXPECT_EQ(parsed.value[0].status->listeners, 2);
    // Null keeps its entry but has no status, so the id is still known to the caller.
    EXPECT_EQ(parsed.value[1].status, std::nullopt);

    // The reason of a parse error comes with the failure.
    const auto broken = parseStatuses(QStringLiteral(R"({"rock":)"));
    EXPECT_EQ(broken.kind, broken.failed);
    // The column is left open, because it depends on where the parser notices the end of the text.
    EXPECT_TRUE(broken.error.startsWith(u"parse error at line 1, column ")) << broken.error.toStdString();
}

TEST(LiveStatus, CountsOutsideTheirRangeAreUnknown) {
    struct Case {
        const char *why;
        const char *json;
        // Listeners and bitrate are compared exactly; peak and sample rate are only checked for
        // not being negative.
        std::int64_t listeners;
        std::int64_t bitrate;
    };
    // Listeners may go up to 9999999 and the bitrate up to 100000. One more gives 0, the value for
    // unknown, and is not held at the limit. The number 1e30 ends up at 0 in the same way,
    // although asInt() alone would give the largest integer for it.
    const Case cases[] = {
        {"negative", R"({"listeners":-5,"listeners_peak":-1,"bitrate":-128,"samplerate":-1})", 0, 0},
        {"a huge number", R"({"listeners":1e30,"bitrate":"99999999999999999999"})", 0, 0},
        {"the largest shown", R"({"listeners":9999999,"bitrate":100000})", 9999999, 100000},
        {"one more", R"({"listeners":10000000,"bitrate":100001})", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const LiveStatus s = LiveStatus::fromJson(parse(c.json));
        EXPECT_EQ(s.listeners, c.listeners);
        EXPECT_EQ(s.bitrate, c.bitrate);
        EXPECT_GE(s.listenersPeak, 0);
        EXPECT_GE(s.samplerate, 0);
        // A minus sign in the label would mean that a negative number had got through to the
        // display.
        EXPECT_FALSE(s.formatLabel().contains(u'-'));
    }
}

}  // namespace
}  // namespace tamsel
