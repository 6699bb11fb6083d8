// tamsel-network's pieces in-process: link parsing, reading the stream server's status document,
// the simulated audience, the weather model, German time and the simulated studio.
#include "catalogue.h"
#include "faults.h"
#include "icecast_status.h"
#include "request_store.h"
#include "stations.h"
#include "stream_faults.h"
#include "time_util.h"
#include "weather.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <set>

namespace tamsel::network {
namespace {

using namespace std::chrono_literals;

// 2026-12-15 12:00 UTC and a summer day, 2026-07-15 12:00 UTC.
const SystemTime december = fromMs(1797336000000LL);
const SystemTime july = fromMs(1784116800000LL);

// A track carries its id, another item of the music service is recognised but has none, and the
// rest is plain text. The id is compared in the refused cases too, so it must stay empty there.
TEST(NetworkTrackLinkTest, RecognisesTrackLinksAndUrisAndRefusesTheRest) {
    struct Case {
        const char *text;
        LinkKind kind;
        const char *id;
    };
    // Blanks around the text, a query, a fragment, a trailing slash and a language or embed prefix
    // are dropped before the id is taken, and the host is compared without regard to case. The
    // host must match as a whole: a longer name that merely begins with it is no link. An id with
    // a percent escape is not accepted as a track.
    const Case cases[] = {
        {"https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC", LinkKind::track, "4uLU6hMCjMI75M1A2tKUQC"},
        {"https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC?si=1a2b&utm=x", LinkKind::track,
         "4uLU6hMCjMI75M1A2tKUQC"},
        {"  https://open.spotify.com/intl-de/track/abc123#t=10  ", LinkKind::track, "abc123"},
        {"open.spotify.com/track/abc123/", LinkKind::track, "abc123"},
        {"HTTP://OPEN.SPOTIFY.COM/track/abc123", LinkKind::track, "abc123"},
        {"https://open.spotify.com/embed/track/abc123", LinkKind::track, "abc123"},
        {"spotify:track:abc123", LinkKind::track, "abc123"},
        {"https://open.spotify.com/album/abc123", LinkKind::otherItem, ""},
        {"https://open.spotify.com/playlist/abc123?si=x", LinkKind::otherItem, ""},
        {"https://open.spotify.com/track/", LinkKind::otherItem, ""},
        {"https://open.spotify.com/track/abc%2F..", LinkKind::otherItem, ""},
        {"spotify:album:abc123", LinkKind::otherItem, ""},
        {"spotify:track:", LinkKind::notLink, ""},
        {"https://example.com/track/abc123", LinkKind::notLink, ""},
        {"https://open.spotify.com.evil.example/track/abc123", LinkKind::notLink, ""},
        {"Helene Fischer Atemlos", LinkKind::notLink, ""},
        {"", LinkKind::notLink, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const TrackLink link = parseTrackLink(c.text);
        EXPECT_EQ(link.kind, c.kind);
        EXPECT_EQ(link.id, c.id);
    }
}

TEST(NetworkTrackLinkTest, EveryGeneratedTrackCanBeResolvedByItsLink) {
    const auto catalogue = Catalogue::load(TAMSEL_CATALOGUE_FILE);
    // The file is read a second time as plain JSON, so the loop walks what the file holds and not
    // what the catalogue kept of it.
    const nlohmann::json doc = nlohmann::json::parse(std::ifstream(TAMSEL_CATALOGUE_FILE));
    std::size_t tracks = 0;
    for (const auto &station : doc["stations"]) {
        for (const auto &track : station["tracks"]) {
            const std::string id = track["id"];
            for (const std::string &text : {"https://open.spotify.com/track/" + id + "?si=x", "spotify:track:" + id}) {
                const TrackLink link = parseTrackLink(text);
                ASSERT_EQ(link.kind, LinkKind::track) << text;
                const CatalogueTrack *found = catalogue.track(link.id);
                ASSERT_NE(found, nullptr) << text;
                EXPECT_EQ(found->title, track["title"]);
            }
            ++tracks;
        }
    }
    EXPECT_EQ(catalogue.trackCount(), tracks);
    // With an empty file the loops would check nothing and still pass; this line rules that out.
    EXPECT_GT(tracks, 0u);
}

TEST(NetworkIcecastStatusTest, ReadsMountsInEveryFormTheServerWrites) {
    // An artist whose own name holds the separator, so a plain split of the stream title would cut
    // it in the wrong place.
    const auto catalogue = Catalogue::fromJson(nlohmann::json::parse(R"({"stations":[
        {"id":"rock","tracks":[{"id":"t1","artist":"Rot - Weiß","title":"Laut","album":"A","seconds":60}]}]})"));
    // Counts come as a number, as text, as a float and as a word; the last gives no value instead
    // of an error. Five sources go in and four mounts come out, because a source without a listen
    // URL has no path to be filed under.
    const auto doc = nlohmann::json::parse(R"({"icestats":{"source":[
        {"listenurl":"http://localhost:8000/pop.mp3","title":"Anni Falk - Ein Tag am Meer - Radio Edit",
         "listeners":3,"listener_peak":"5","bitrate":128,"samplerate":44100,"channels":2,
         "server_type":"audio/mpeg","genre":"Pop"},
        {"listenurl":"http://localhost:8000/rock.mp3","title":"Rot - Weiß - Laut","listeners":"2",
         "audio_info":"ice-bitrate=192;ice-channels=1;ice-samplerate=48000","server_type":"audio/mpeg"},
        {"listenurl":"http://localhost:8000/live.ogg","artist":"Band","title":"Song","listeners":1.0},
        {"listenurl":"http://localhost:8000/remix.mp3","title":"Nur ein Titel","listeners":"viele"},
        {"title":"no listen url"}
    ]}})");
    const auto mounts = parseIcecastStatus(doc, &catalogue);
    ASSERT_EQ(mounts.size(), 4u);

    const MountStatus &pop = mounts.at("/pop.mp3");
    EXPECT_EQ(pop.streamTitle, "Anni Falk - Ein Tag am Meer - Radio Edit");
    EXPECT_EQ(pop.artist, "Anni Falk");  // split at the first separator
    EXPECT_EQ(pop.title, "Ein Tag am Meer - Radio Edit");
    EXPECT_EQ(pop.listeners, 3);
    EXPECT_EQ(pop.listenerPeak, 5);
    EXPECT_EQ(pop.bitrate, 128);
    EXPECT_EQ(pop.serverType, "audio/mpeg");

    const MountStatus &rock = mounts.at("/rock.mp3");
    EXPECT_EQ(rock.artist, "Rot - Weiß");  // the catalogue knows where the artist ends
    // A split at the first separator would give "Rot" and "Weiß - Laut".
    EXPECT_EQ(rock.title, "Laut");
    EXPECT_EQ(rock.listeners, 2);
    EXPECT_EQ(rock.bitrate, 192);  // from audio_info when the key is missing
    EXPECT_EQ(rock.samplerate, 48000);
    EXPECT_EQ(rock.channels, 1);

    const MountStatus &ogg = mounts.at("/live.ogg");
    EXPECT_EQ(ogg.artist, "Band");
    EXPECT_EQ(ogg.title, "Song");
    EXPECT_EQ(ogg.listeners, 1);

    const MountStatus &remix = mounts.at("/remix.mp3");
    EXPECT_FALSE(remix.artist.has_value());
    EXPECT_EQ(remix.title, "Nur ein Titel");
    EXPECT_FALSE(remix.listeners.has_value());

    // No source at all is a valid answer and gives an empty map, while a document without the
    // outer object throws. The difference lets a caller tell a quiet stream server from a broken
    // one.
    EXPECT_TRUE(parseIcecastStatus(nlohmann::json::parse(R"({"icestats":{"admin":"x"}})")).empty());
    EXPECT_THROW(parseIcecastStatus(nlohmann::json::parse(R"({"other":1})")), std::runtime_error);
}

TEST(NetworkSimulatedAudienceTest, MovesSlowlyAndAddsNothingWhenOff) {
    const SimulatedAudience off(false), on(true);
    EXPECT_EQ(off.extraListeners("pop", december), 0);

    std::set<std::int64_t> seen;
    std::int64_t largestStep = 0;
    std::int64_t previous = on.extraListeners("pop", december);
    // Each count is held against the one before it, so 80 steps cover 1,200 seconds and the
    // largest jump is kept for the check after the loop.
    for (int i = 1; i <= 80; ++i) {  // 20 minutes of 15-second polls
        const std::int64_t now = on.extraListeners("pop", december + i * 15s);
        EXPECT_GT(now, 0);
        largestStep = std::max(largestStep, std::abs(now - previous));
        seen.insert(now);
        previous = now;
    }
    EXPECT_GT(seen.size(), 5u) << "the trend should move";
    EXPECT_LE(largestStep, 12) << "but not jump between two polls";
    // Asking twice for the same moment gives the same number, so the count does not depend on how
    // often it is polled.
    EXPECT_EQ(on.extraListeners("rock", december + 7s), on.extraListeners("rock", december + 7s));
}

TEST(NetworkStatusBuilderTest, PeakNeverFallsBelowTheListenersAndStationsWithoutMountAreNull) {
    StatusBuilder builder{SimulatedAudience(false)};
    const auto stations = networkStations(nullptr);
    std::map<std::string, MountStatus> mounts;
    mounts["/pop.mp3"].listeners = 4;
    mounts["/pop.mp3"].listenerPeak = 2;
    mounts["/chill.mp3"].listeners = 9;  // a mount the network does not put on air

    auto first = builder.build(stations, mounts, december);
    EXPECT_EQ(first["pop"]["listeners"], 4);
    // The mount claims a peak of 2 with 4 listeners, so the count lifts the peak to 4. In the
    // second build the listeners drop to 1 and the mount still says 2, yet the 4 that this builder
    // has seen before stays.
    EXPECT_EQ(first["pop"]["listeners_peak"], 4);
    mounts["/pop.mp3"].listeners = 1;
    auto second = builder.build(stations, mounts, december);
    EXPECT_EQ(second["pop"]["listeners"], 1);
    EXPECT_EQ(second["pop"]["listeners_peak"], 4);
    // chill is null although its mount has 9 listeners, because being on air is decided by the
    // station and not by the mount.
    for (const char *id : {"rock", "jazz", "klassik", "chill"}) EXPECT_TRUE(second[id].is_null()) << id;
}

TEST(NetworkStatusBuilderTest, TheSimulatedAudienceOnTopOfTheLargestCountStopsThere) {
    StatusBuilder builder{SimulatedAudience(true)};
    std::map<std::string, MountStatus> mounts;
    // One more listener on top of this value would overflow a signed 64-bit sum, so the addition
    // has to stop at the limit; the peak follows the listeners and must stop there as well.
    mounts["/pop.mp3"].listeners = std::numeric_limits<std::int64_t>::max();
    const auto answer = builder.build(networkStations(nullptr), mounts, december);
    EXPECT_EQ(answer["pop"]["listeners"], std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(answer["pop"]["listeners_peak"], std::numeric_limits<std::int64_t>::max());
}

TEST(NetworkFaultRequestTest, NumbersBeyondTheirRangeAreRefusedNotWrappedAround) {
    struct Case {
        const char *why;
        const char *body;
        bool accepted;
        int status;
        int delayMs;
        int remaining;
    };
    // Cut to 32 bits, 4294967796 would become 500, 4294968296 would become 1000 and -4294967295
    // would become 1, all of them valid. Status and delay are refused outside their range, but a
    // count that is too large is accepted and held at INT_MAX.
    const Case cases[] = {
        {"as written", R"({"path":"/x","status":503,"delayMs":20,"count":2})", true, 503, 20, 2},
        {"a status 2^32 past 500", R"({"path":"/x","status":4294967796})", false, 0, 0, 0},
        {"a status past the signed range", R"({"path":"/x","status":18446744073709551615})", false, 0, 0, 0},
        {"a delay 2^32 past 1000", R"({"path":"/x","delayMs":4294968296})", false, 0, 0, 0},
        {"a count 2^32 past 1", R"({"path":"/x","status":500,"count":4294967297})", true, 500, 0, INT_MAX},
        {"a negative count far below int", R"({"path":"/x","status":500,"count":-4294967295})", false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const FaultRequest parsed = parseFaultRequest(c.body);
        ASSERT_EQ(parsed.error.empty(), c.accepted) << parsed.error;
        if (!c.accepted) continue;
        EXPECT_EQ(parsed.fault.status, c.status);
        EXPECT_EQ(parsed.fault.delayMs, c.delayMs);
        EXPECT_EQ(parsed.fault.remaining, c.remaining);
    }
}

TEST(NetworkWeatherTest, EveryCityHasPlausibleWeatherForTheSeason) {
    ASSERT_EQ(allCities().size(), 88u);
    std::set<std::string> names;
    for (const auto &c : allCities()) names.insert(c.name);
    EXPECT_EQ(names.size(), 88u);
    ASSERT_EQ(germanyMapCities().size(), 23u);
    // A null entry would still count towards the 23, so each pointer is looked at.
    for (const City *c : germanyMapCities()) ASSERT_NE(c, nullptr);

    double decemberSum = 0, julySum = 0;
    int samples = 0;
    for (const auto &city : allCities()) {
        // Steps of 5 hours over 168 give 34 samples for each city and season. As 5 and 24 share no
        // factor, the hour of the day shifts with each step and all 24 hours are met within the
        // week.
        for (int h = 0; h < 24 * 7; h += 5) {
            const Weather d = weatherAt(city, december + std::chrono::hours(h));
            const Weather j = weatherAt(city, july + std::chrono::hours(h));
            SCOPED_TRACE(city.name + " +" + std::to_string(h) + "h");
            EXPECT_GE(d.temp, -20);
            EXPECT_LE(d.temp, 13);
            EXPECT_GE(j.temp, 5);
            EXPECT_LE(j.temp, 37);
            EXPECT_LE(d.feelsLike, d.temp);  // wind chill only in winter
            for (const Weather &w : {d, j}) {
                EXPECT_GE(w.humidity, 25);
                EXPECT_LE(w.humidity, 100);
                EXPECT_GE(w.wind, 0);
                EXPECT_LE(w.wind, 60);
                EXPECT_FALSE(w.description.empty());
            }
            decemberSum += d.temp;
            julySum += j.temp;
            ++samples;
        }
    }
    // The limits above would let pass a December that stays at 13 degrees throughout; the mean
    // over all cities and hours catches such a shift.
    EXPECT_LT(decemberSum / samples, 5.0) << "a German December is cold";
    EXPECT_GT(julySum / samples, 14.0);
}

TEST(NetworkWeatherTest, StaysPutWithinTheHourAndChangesOverTheDay) {
    const City *berlin = findCity("Berlin");
    ASSERT_NE(berlin, nullptr);
    const SystemTime hourStart = december;  // 12:00:00 UTC
    const Weather a = weatherAt(*berlin, hourStart);
    // Starting on the full hour matters: from 12:00:00, 59 minutes later is still the same hour,
    // while a start at 12:30 would cross into the next.
    const Weather b = weatherAt(*berlin, hourStart + 59min);
    EXPECT_EQ(a.temp, b.temp);
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.wind, b.wind);
    std::set<int> temps;
    for (int h = 0; h < 24; ++h) temps.insert(weatherAt(*berlin, hourStart + std::chrono::hours(h)).temp);
    EXPECT_GE(temps.size(), 3u);
    EXPECT_EQ(findCity("berlin"), nullptr);
    EXPECT_NE(findCity("Frankfurt (Oder)"), nullptr);
}

TEST(NetworkTimeTest, GermanTimeFollowsSummerTimeAndIsoTextCarriesAZone) {
    // Summer time 2026: from 29 March 01:00 UTC to 25 October 01:00 UTC.
    EXPECT_EQ(germanUtcOffsetSeconds(fromMs(1774746000000LL - 1000)), 3600);  // 29 Mar 2026 00:59:59 UTC
    EXPECT_EQ(germanUtcOffsetSeconds(fromMs(1774746000000LL)), 7200);
    EXPECT_EQ(germanUtcOffsetSeconds(fromMs(1792890000000LL - 1000)), 7200);  // 25 Oct 2026 00:59:59 UTC
    EXPECT_EQ(germanUtcOffsetSeconds(fromMs(1792890000000LL)), 3600);
    // 12:00 UTC in winter is 13:00 in Germany, and weekdays count from 0 for Monday.
    const GermanTime g = germanTime(december);
    EXPECT_EQ(g.hour, 13);
    EXPECT_EQ(g.weekday, 1);  // a Tuesday
    // Only the shape is tested, so the offset itself may be any; it needs a sign and a colon, and
    // a bare Z would fail.
    EXPECT_TRUE(
        std::regex_match(isoLocal(toMs(december)), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")));
}

class NetworkStudioTest : public ::testing::Test {
protected:
    // Process id and test name keep the databases of tests that run at the same time apart.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tamsel-studio-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(NetworkStudioTest, HandlesRequestsOverMinutesTheSameWayHoweverOftenItRuns) {
    const std::int64_t t0 = toMs(december);
    // Runs a studio on its own database file: 20 requests, one millisecond apart, then one call
    // per step from t0 up to the given end. The time is passed in, so minutes go by without
    // waiting.
    const auto statusesAt = [&](const std::string &db, std::int64_t until, std::int64_t step) {
        RequestStore store(db);
        if (store.newest(100).empty())
            for (int i = 0; i < 20; ++i) store.add({"A" + std::to_string(i), "T", "R", {}, {}}, t0 + i);
        for (std::int64_t t = t0; t <= until; t += step) store.advanceStudio(t);
        std::vector<std::string> out;
        for (const auto &r : store.newest(100)) out.push_back(r.status);
        return out;
    };
    // Nothing is decided in the first minute.
    for (const auto &s : statusesAt((dir / "a.db").string(), t0 + 59'000, 5'000)) EXPECT_EQ(s, "pending");
    // After three minutes every request is decided, mostly approved.
    const auto decided = statusesAt((dir / "b.db").string(), t0 + 181'000, 5'000);
    EXPECT_EQ(std::count(decided.begin(), decided.end(), "pending"), 0);
    // Played requests were approved first, so both states count towards the more than half of 20.
    EXPECT_GT(
        std::count(decided.begin(), decided.end(), "approved") + std::count(decided.begin(), decided.end(), "played"),
        10);
    // After ten minutes every approved request has been played; denied ones stay denied.
    const auto often = statusesAt((dir / "c.db").string(), t0 + 600'000, 5'000);
    const auto once = statusesAt((dir / "d.db").string(), t0 + 600'000, 600'000);
    // One store was advanced 121 times, the other twice, at t0 and at ten minutes. Equal lists,
    // order included, show that a decision hangs neither on the number of runs nor on the database
    // file.
    EXPECT_EQ(often, once);
    for (const auto &s : often) EXPECT_TRUE(s == "played" || s == "denied") << s;
    EXPECT_GT(std::count(often.begin(), often.end(), "denied"), 0);
}

// Stream faults on a clock of the test's own: each starts after its delay and lasts its seconds;
// noise at the start is counted per connection; the lowest armed byte rate wins.
TEST(NetworkStreamFaultTest, FaultsHoldForTheirWindowOnTheirMountOnly) {
    auto fault = [](const char *body) {
        const StreamFaultRequest r = parseStreamFaultRequest(body);
        EXPECT_EQ(r.error, "") << body;
        return r.fault;
    };
    const StreamClock::time_point t0{};
    StreamFaultBoard board;
    // Two seconds of delay and twelve of duration make a window from 2,000 to 13,999 ms; the end
    // itself is outside.
    board.arm("/rock.mp3", fault(R"({"mount":"/rock.mp3","fault":"404","seconds":12,"afterSeconds":2})"), t0);
    struct Case {
        const char *why;
        std::chrono::milliseconds at;
        bool notFound;
    } cases[] = {{"before its delay", 1999ms, false},
                 {"from its start", 2000ms, true},
                 {"to its end", 13999ms, true},
                 {"after it", 14000ms, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(board.notFound("/rock.mp3", t0 + c.at), c.notFound);
        EXPECT_FALSE(board.notFound("/pop.mp3", t0 + c.at));
        EXPECT_FALSE(board.garbage("/rock.mp3", t0 + c.at));
    }

    board.arm("/pop.mp3", fault(R"({"mount":"/pop.mp3","fault":"garbage","seconds":5})"), t0);
    EXPECT_TRUE(board.garbage("/pop.mp3", t0 + 4999ms));
    EXPECT_FALSE(board.garbage("/pop.mp3", t0 + 5s));
    EXPECT_EQ(board.garbageAtConnect("/pop.mp3", t0), 0ms) << "noise for a while is not noise per connection";

    board.arm("/pop.mp3", fault(R"({"mount":"/pop.mp3","fault":"garbage","at":"start","seconds":8,"count":2})"), t0);
    // This question uses up a connection: two calls answer with 8 seconds and the third with
    // nothing, so it must be asked once for each connection. The hour that has passed does not
    // matter, as such noise is limited by count and not by time.
    EXPECT_EQ(board.garbageAtConnect("/pop.mp3", t0 + 1h), 8000ms) << "it waits for its connections";
    EXPECT_EQ(board.garbageAtConnect("/pop.mp3", t0 + 1h), 8000ms);
    EXPECT_EQ(board.garbageAtConnect("/pop.mp3", t0 + 1h), 0ms);
    EXPECT_FALSE(board.garbage("/pop.mp3", t0 + 1h)) << "a connection's own noise is not the mount's";

    board.arm("/live.mp3", fault(R"({"mount":"/live.mp3","fault":"slow","bytesPerSecond":8000})"), t0);
    board.arm("/live.mp3", fault(R"({"mount":"/live.mp3","fault":"slow","bytesPerSecond":2000,"seconds":3})"), t0);
    // Both caps hold at one second and the lower wins; after its three seconds the other is left.
    EXPECT_EQ(board.rateCap("/live.mp3", t0 + 1s), 2000u);
    EXPECT_EQ(board.rateCap("/live.mp3", t0 + 24h), 8000u) << "without seconds it lasts until reset";
    EXPECT_EQ(board.rateCap("/rock.mp3", t0), std::nullopt);
    board.clear();
    EXPECT_EQ(board.rateCap("/live.mp3", t0 + 24h), std::nullopt);

    // In order: no object, no mount, a mount with a step up in its path, no fault, a rate of zero,
    // seconds as text, noise at the start without a length, and a count on a fault that is not
    // counted per connection.
    for (const char *bad : {"[]", R"({"fault":"404"})", R"({"mount":"/../x.mp3","fault":"404"})",
                            R"({"mount":"/rock.mp3"})", R"({"mount":"/rock.mp3","fault":"slow","bytesPerSecond":0})",
                            R"({"mount":"/rock.mp3","fault":"404","seconds":"5"})",
                            R"({"mount":"/rock.mp3","fault":"garbage","at":"start"})",
                            R"({"mount":"/rock.mp3","fault":"404","count":2})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseStreamFaultRequest(bad).error.empty());
    }
}

TEST(NetworkStreamFaultTest, NoiseHoldsNoFrameStartAndGoesOnBetweenPieces) {
    // Both buffers start full of the very byte that must not occur, so a byte left unwritten is
    // found as well. An MPEG audio frame starts with 0xFF, so without it a decoder finds no frame
    // in the noise.
    std::string first(64 * 1024, '\xFF'), second(64 * 1024, '\xFF');
    std::uint64_t state = 0;
    fillWithNoise(first.data(), first.size(), state);
    // The state left by the first piece goes into the second; starting from 0 again would give the
    // same bytes.
    fillWithNoise(second.data(), second.size(), state);
    EXPECT_EQ(first.find('\xFF'), std::string::npos);
    EXPECT_EQ(second.find('\xFF'), std::string::npos);
    EXPECT_NE(first, second);
    std::set<char> values(first.begin(), first.end());
    EXPECT_EQ(values.size(), 255u) << "every other byte value occurs";
}

}  // namespace
}  // namespace tamsel::network
