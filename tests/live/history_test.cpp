/*
 * Checks how played tracks and listener counts are gathered per station over successive polls.
 * recordHistory takes one station's status and keeps a list of tracks with the newest in front,
 * while recordTrend takes the statuses of a whole poll and appends samples with the newest at the
 * back. forgetUnlisted then prunes both maps by the same index of listed stations. The time of a
 * poll is passed in as an argument, so the tests step through hours of polling without waiting.
 */
#include "live/history.h"

#include <gtest/gtest.h>

namespace tamsel {
namespace {

// Polls are placed at offsets from this fixed moment, mostly in steps of 15 seconds, so durations
// come out exactly and do not depend on the clock.
const QDateTime kT0(QDate(2026, 12, 15), QTime(12, 0));

// An absent field and a blank one are different inputs here, hence the optional parameters. The
// result is optional too, because recordHistory also accepts a missing status.
std::optional<LiveStatus> playing(std::optional<QString> artist, std::optional<QString> title,
                                  std::optional<QString> streamTitle = std::nullopt) {
    LiveStatus s;
    s.artist = std::move(artist);
    s.title = std::move(title);
    s.streamTitle = std::move(streamTitle);
    return s;
}

LiveStatus listening(std::int64_t listeners) {
    LiveStatus s;
    s.listeners = listeners;
    return s;
}

TEST(History, SameTrackExtendsTheNewestEntryAnotherTrackGoesInFront) {
    HistoryMap history;
    recordHistory(history, "pop", playing(QStringLiteral("Daft Punk"), QStringLiteral("Song")), kT0);
    // Tracks are compared without regard to case, outer blanks or repeated blanks, so this counts
    // as the same track. The entry then spans from the first poll to this one, 15 seconds.
    recordHistory(history, "pop", playing(QStringLiteral("daft  punk"), QStringLiteral(" song ")), kT0.addSecs(15));
    ASSERT_EQ(history["pop"].size(), 1u);
    EXPECT_EQ(history["pop"][0].heardFor(), std::chrono::seconds(15));
    EXPECT_EQ(history["pop"][0].title, "Song");  // the first spelling stays

    // Only the newest entry can be extended. After the jingle the list reads Song, Jingle, Song,
    // and the front entry starts again at 0 seconds. A track without an artist is labelled by its
    // title alone.
    recordHistory(history, "pop", playing(std::nullopt, QStringLiteral("Jingle")), kT0.addSecs(30));
    recordHistory(history, "pop", playing(QStringLiteral("Daft Punk"), QStringLiteral("Song")), kT0.addSecs(45));
    ASSERT_EQ(history["pop"].size(), 3u);  // a track that returns after another gets a new entry
    EXPECT_EQ(history["pop"][0].label(), QStringLiteral("Daft Punk \u2013 Song"));
    EXPECT_EQ(history["pop"][1].label(), "Jingle");
    EXPECT_EQ(history["pop"][0].heardFor(), std::chrono::seconds(0));
}

TEST(History, SkipsWhatIsNoTrack) {
    struct Case {
        const char *why;
        std::optional<LiveStatus> status;
    };
    const Case cases[] = {
        {"no status", std::nullopt},
        {"no title at all", playing(QStringLiteral("A"), std::nullopt)},
        {"blank title", playing(QStringLiteral("A"), QStringLiteral("   "))},
        {"junk after trimming", playing(QStringLiteral("A"), QStringLiteral(" Unknown"))},
        {"a URL as title", playing(std::nullopt, QStringLiteral("http://stream.example/live"))},
        {"a URL as stream title", playing(std::nullopt, std::nullopt, QStringLiteral("https://x"))},
    };
    for (const auto &c : cases) {
        HistoryMap history;
        recordHistory(history, "pop", c.status, kT0);
        // Asks contains because history["pop"] would itself insert an empty list. A rejected
        // status must not even create the station's key.
        EXPECT_FALSE(history.contains("pop")) << c.why;
    }
    // "Http" is a title like any other: the URL rule is case-sensitive.
    HistoryMap history;
    // With no title given, the stream title serves as the title.
    recordHistory(history, "pop", playing(std::nullopt, std::nullopt, QStringLiteral("Http Kids")), kT0);
    ASSERT_EQ(history["pop"].size(), 1u);
    EXPECT_EQ(history["pop"][0].title, "Http Kids");
}

TEST(History, KeepsTheFortyNewestTracks) {
    HistoryMap history;
    // The 41 tracks all differ, so each gets an entry. The cap of 40 pushes out Track 1 and leaves
    // Track 41 at the front and Track 2 at the back.
    for (int i = 1; i <= 41; ++i)
        recordHistory(history, "pop", playing(std::nullopt, QStringLiteral("Track %1").arg(i)), kT0.addSecs(15 * i));
    const auto &list = history["pop"];
    ASSERT_EQ(list.size(), kHistoryCap);
    EXPECT_EQ(list.front().title, "Track 41");
    EXPECT_EQ(list.back().title, "Track 2");
}

TEST(Trend, OneSamplePerStatusSameTimeCappedAtEighty) {
    TrendMap trends;
    // "b" is listed as well, so its missing trend can only come from the null status.
    const StatusMap statuses = {{"a", listening(3)}, {"b", std::nullopt}, {"c", listening(4)}};
    const IdIndex listed = {{"a", 0}, {"b", 1}, {"c", 2}};
    // Polls 0 to 80 make 81 samples. With room for 80, the one at offset 0 is dropped, leaving 15
    // seconds as the oldest and 80 * 15 = 1200 seconds as the newest.
    for (int i = 0; i < 81; ++i) recordTrend(trends, statuses, listed, kT0.addSecs(15 * i));
    EXPECT_FALSE(trends.contains("b"));  // a null status gives no sample
    ASSERT_EQ(trends["a"].size(), kTrendCap);
    EXPECT_EQ(trends["a"].front().time, kT0.addSecs(15));  // the oldest poll fell out
    EXPECT_EQ(trends["a"].back().time, kT0.addSecs(15 * 80));
    EXPECT_EQ(trends["c"].back().time, trends["a"].back().time);
    EXPECT_EQ(trends["c"].back().listeners, 4);
}

TEST(Trend, OnlyListedStationsAreFollowedAndTheUnlistedForgotten) {
    // A server that answers new ids at every poll: without a limit, each would keep a trend.
    TrendMap trends;
    HistoryMap history;
    IdIndex listed = {{"a", 0}, {"b", 1}};
    for (int poll = 0; poll < 50; ++poll) {
        StatusMap statuses = {{"a", listening(3)}, {"b", listening(1)}};
        for (int i = 0; i < 100; ++i) statuses.push_back({QStringLiteral("new-%1-%2").arg(poll).arg(i), listening(i)});
        recordTrend(trends, statuses, listed, kT0.addSecs(15 * poll));
        // The same title at each poll extends one entry per station, which gives forgetUnlisted a
        // history to remove below.
        recordHistory(history, "a", playing(std::nullopt, QStringLiteral("Track")), kT0.addSecs(15 * poll));
        recordHistory(history, "b", playing(std::nullopt, QStringLiteral("Track")), kT0.addSecs(15 * poll));
    }
    EXPECT_EQ(trends.size(), 2);
    EXPECT_EQ(trends["a"].size(), 50u);

    // "b" leaves the list: its trend and history go with it.
    listed = {{"a", 0}};
    forgetUnlisted(trends, history, listed);
    EXPECT_EQ(trends.keys(), QStringList{"a"});
    EXPECT_EQ(history.keys(), QStringList{"a"});
}

}  // namespace
}  // namespace tamsel
