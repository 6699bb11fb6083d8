// What the radio tab and the mini player bar show, decided without a window.
#include "radio/station_view.h"
#include "radio/station_art.h"
#include "ui/theme.h"

#include <gtest/gtest.h>

#include <map>

namespace tamsel {
namespace {

// The name is the upper-cased id, so "pop" becomes "POP". Tests that need another spelling set the
// name themselves afterwards, and the mini player test relies on the upper-cased form.
Station station(const char *id, Availability availability = Availability::available, const char *genre = "Pop") {
    Station s;
    s.id = QString::fromUtf8(id);
    s.name = s.id.toUpper();
    s.genre = QString::fromUtf8(genre);
    s.availability = availability;
    s.streamUrl = QStringLiteral("http://127.0.0.1/") + s.id;
    return s;
}

// Leaving out a text argument gives nullopt, which is not the same input as an empty string.
// CardLines uses both, so keep these parameters optional instead of defaulting them to "".
LiveStatus status(std::int64_t listeners, std::optional<QString> artist = {}, std::optional<QString> title = {},
                  std::optional<QString> streamTitle = {}) {
    LiveStatus st;
    st.listeners = listeners;
    st.artist = std::move(artist);
    st.title = std::move(title);
    st.streamTitle = std::move(streamTitle);
    return st;
}

// QColor built directly from a QRgb drops the alpha and comes out opaque. fromRgba keeps it, so
// comparisons against the palette also cover the alpha.
QColor rgba(QRgb c) { return QColor::fromRgba(c); }

// A card is live when the station is available and has a status; the play state has no part in it.
// It is on air here when it is selected and the player is playing or buffering. The "no status"
// row keeps the two apart: not live, yet on air here.
TEST(StationView, CardFactsFollowSelectionPlayStateAndAvailability) {
    const LiveStatus st = status(3);
    const std::optional<QString> sel = QStringLiteral("pop");
    struct Case {
        const char *what;
        Availability availability;
        // Null stands for a station without a status, so rows can share one LiveStatus by pointer.
        // That object has to outlive the table.
        const LiveStatus *status;
        PlayState playState;
        bool live, selected, onAirHere;
    };
    const Case cases[] = {
        {"playing here", Availability::available, &st, PlayState::playing, true, true, true},
        {"buffering here (a dropped stream)", Availability::available, &st, PlayState::buffering, true, true, true},
        {"paused", Availability::available, &st, PlayState::paused, true, true, false},
        {"no status", Availability::available, nullptr, PlayState::playing, false, true, true},
        {"unknown availability with a status", Availability::unknown, &st, PlayState::idle, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The selection and the favourite are two separate optional ids passed side by side. They
        // have the same type, so swapping them would compile without complaint.
        const CardFacts f = cardFacts(station("pop", c.availability), c.status, sel, std::nullopt, c.playState);
        EXPECT_EQ(f.live, c.live);
        EXPECT_EQ(f.selected, c.selected);
        EXPECT_EQ(f.onAirHere, c.onAirHere);
        EXPECT_FALSE(f.favourite);
    }
    // The play state belongs to the selected station, not to the card being asked about. With
    // "pop" selected and playing, the "rock" card must not claim to be on air, while its favourite
    // mark still follows its own id.
    const CardFacts other = cardFacts(station("rock"), &st, sel, QStringLiteral("rock"), PlayState::playing);
    EXPECT_FALSE(other.selected);
    EXPECT_FALSE(other.onAirHere);
    EXPECT_TRUE(other.favourite);
}

// The order of decisions matters: coming soon and maintenance come first, then whether statuses
// have been loaded, then live or not live. Swapping the first two steps would show "LADE…" on a
// station that is known to be coming soon.
TEST(StationView, BadgeByState) {
    const LiveStatus st = status(12);
    const QColor dim = withOpacity(palette::white, 0.38);
    struct Case {
        const char *what;
        Availability availability;
        bool statusesLoaded;
        const LiveStatus *status;
        BadgeView expected;
    };
    // Some rows carry a status that must be ignored. "Available before the first poll" has one
    // with 12 listeners and still expects the loading text, because the loaded flag is checked
    // before the live state. In the last row the same status yields "LIVE · 12".
    const Case cases[] = {
        {"coming soon before the first poll",
         Availability::comingSoon,
         false,
         nullptr,
         {BadgeMark::clock, "BALD", rgba(palette::amber)}},
        {"maintenance with a status",
         Availability::maintenance,
         true,
         &st,
         {BadgeMark::wrench, "WARTUNG", rgba(palette::orange)}},
        {"available before the first poll", Availability::available, false, &st, {BadgeMark::none, "LADE…", dim}},
        {"available without a status", Availability::available, true, nullptr, {BadgeMark::none, "NICHT LIVE", dim}},
        {"unknown with a status", Availability::unknown, true, &st, {BadgeMark::none, "NICHT LIVE", dim}},
        {"live", Availability::available, true, &st, {BadgeMark::pulsingDot, "LIVE · 12", rgba(palette::liveGreen)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const CardFacts f =
            cardFacts(station("x", c.availability), c.status, std::nullopt, std::nullopt, PlayState::idle);
        EXPECT_EQ(statusBadge(f, c.statusesLoaded, c.status), c.expected);
    }
}

// The first line takes the first match of: availability text, artist with title, title alone,
// stream title, the station's tagline. The second line takes the availability text, then the
// artist, then the genre.
TEST(StationView, CardLines) {
    const Station pop = station("pop", Availability::available, "Charts");
    const LiveStatus full = status(1, QStringLiteral("Queen"), QStringLiteral("Bohemian Rhapsody"));
    const LiveStatus titleOnly = status(1, std::nullopt, QStringLiteral("Song"));
    // The artist is present but empty. It has to count as missing, so that the second line falls
    // back to the genre "Charts" instead of going blank.
    const LiveStatus streamOnly = status(1, QStringLiteral(""), std::nullopt, QStringLiteral("Live Show"));
    const LiveStatus empty = status(1);
    const QColor orange = rgba(palette::orange);
    const QColor bright = withOpacity(palette::white, 0.9);
    struct Case {
        const char *what;
        Availability availability;
        const LiveStatus *status;
        QString first;
        QColor firstColour;
        QString second;
    };
    const Case cases[] = {
        {"coming soon", Availability::comingSoon, &full, "Bald auf Sendung", orange, "Wir arbeiten daran"},
        {"maintenance", Availability::maintenance, &full, "In Wartung", orange, "Gleich wieder da"},
        {"artist and title", Availability::available, &full, "Queen – Bohemian Rhapsody", bright, "Queen"},
        {"title only", Availability::available, &titleOnly, "Song", bright, "Charts"},
        {"stream title, empty artist", Availability::available, &streamOnly, "Live Show", bright, "Charts"},
        {"status without text", Availability::available, &empty, "Die Charts. Ohne Werbepause.", bright, "Charts"},
        {"no status", Availability::available, nullptr, "Die Charts. Ohne Werbepause.", bright, "Charts"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row works on a fresh copy, so one row's availability cannot leak into the next. The
        // id stays "pop", whose fixed tagline the last two rows expect.
        Station s = pop;
        s.availability = c.availability;
        const CardFacts f = cardFacts(s, c.status, std::nullopt, std::nullopt, PlayState::idle);
        const TextLine first = cardFirstLine(s, f, c.status);
        EXPECT_EQ(first.text, c.first);
        EXPECT_EQ(first.color, c.firstColour);
        EXPECT_EQ(first.weight, 600);
        const TextLine second = cardSecondLine(s, f, c.status);
        EXPECT_EQ(second.text, c.second);
        EXPECT_EQ(second.color, withOpacity(palette::white, 0.4));
    }
}

TEST(StationView, ChipHeartAndFrameByState) {
    CardFacts base;
    CardFacts soon = base, wartung = base, onAir = base, selected = base;
    soon.comingSoon = true;
    soon.onAirHere = true;  // the availability wins over the play state
    wartung.maintenance = true;
    // Both flags are set, as cardFacts reports them for a station on air here. The chip and the
    // frame must therefore test onAirHere before selected, or this card would get the violet look.
    onAir.selected = onAir.onAirHere = true;
    selected.selected = true;

    EXPECT_EQ(actionChip(soon), (IconView{icons::schedule, rgba(palette::amber), withOpacity(palette::amber, 0.2)}));
    EXPECT_EQ(actionChip(wartung), (IconView{icons::build, rgba(palette::orange), withOpacity(palette::orange, 0.2)}));
    EXPECT_EQ(actionChip(onAir), (IconView{icons::pause, rgba(palette::pink), withOpacity(palette::pink, 0.25)}));
    EXPECT_EQ(actionChip(selected),
              (IconView{icons::playArrow, rgba(palette::lightViolet), withOpacity(palette::violet, 0.18)}));

    EXPECT_EQ(cardHeart(true).icon, icons::favorite);
    EXPECT_EQ(cardHeart(true).color, rgba(palette::pink));
    EXPECT_EQ(cardHeart(false).icon, icons::favoriteBorder);
    EXPECT_EQ(cardHeart(false).color, withOpacity(palette::white, 0.6));

    EXPECT_EQ(cardFrame(onAir), (FrameView{withOpacity(palette::pink, 0.6), 1.5, withOpacity(palette::pink, 0.2), 18}));
    EXPECT_EQ(cardFrame(selected),
              (FrameView{withOpacity(palette::violet, 0.35), 1, withOpacity(palette::violet, 0.12), 14}));
    EXPECT_EQ(cardFrame(base).border, withOpacity(palette::white, 0.07));
    // No glow is expressed as a colour with zero alpha, which lets blendFrames fade from it
    // without a special case.
    EXPECT_EQ(cardFrame(base).glow.alpha(), 0);

    // Halfway from no glow to the pink glow: pink at half its opacity, never a dark tint.
    const FrameView half = blendFrames(cardFrame(base), cardFrame(onAir), 0.5);
    // Mixing the channels separately from a transparent black would halve red to about 0x80; it
    // has to stay at 0xFF while only the opacity moves. Halfway between 0 and 0.2 is 0.1, and the
    // tolerance leaves room for rounding in the stored alpha. The border goes from 1 to 1.5, hence
    // 1.25.
    EXPECT_EQ(half.glow.red(), 0xFF);
    EXPECT_NEAR(half.glow.alphaF(), 0.1, 0.01);
    EXPECT_DOUBLE_EQ(half.borderWidth, 1.25);
    // The end of the blend must equal the target frame exactly, without a rounding remainder.
    EXPECT_EQ(blendFrames(cardFrame(base), cardFrame(onAir), 1), cardFrame(onAir));
}

// A status alone does not give full intensity: the last call has one, but its availability is
// unknown, so the art stays at 0.38.
TEST(StationView, ArtIsDimmedUnlessLive) {
    const LiveStatus st = status(1);
    const std::optional<QString> none;
    EXPECT_EQ(cardView(station("a"), &st, none, none, PlayState::idle, true).artIntensity, 1.0);
    EXPECT_EQ(cardView(station("a"), nullptr, none, none, PlayState::idle, true).artIntensity, 0.38);
    EXPECT_EQ(cardView(station("a", Availability::unknown), &st, none, none, PlayState::idle, true).artIntensity, 0.38);
}

TEST(StationView, ColumnsAndTilesByWidth) {
    // The pairs sit on both sides of each limit: 699 still gives two columns and 700 gives three,
    // 1049 gives three and 1050 four.
    const std::pair<double, int> cases[] = {{300, 2}, {699, 2}, {700, 3}, {1049, 3}, {1050, 4}, {1200, 4}};
    for (auto [width, columns] : cases) {
        SCOPED_TRACE(width);
        EXPECT_EQ(gridColumns(width), columns);
    }
    // Four columns have three gaps of 12 between them, so a tile is (1050 - 36) / 4 = 253.5 wide.
    // The divisor is written 4.0 because integer division would cut that to 253.
    EXPECT_DOUBLE_EQ(tileWidth(1050), (1050 - 3 * 12) / 4.0);
    // At 700 there are three columns and two gaps: 676 / 3 is about 225.3. Dividing by the
    // width-to-height ratio 0.74 gives a height of about 304.5.
    EXPECT_DOUBLE_EQ(tileHeight(700), (700 - 2 * 12) / 3.0 / 0.74);
}

TEST(StationView, HeaderPillOnlyWhilePlaying) {
    EXPECT_EQ(headerPillText(PlayState::playing, 7), QStringLiteral("LIVE · 7"));
    // Buffering counts as on air for a card but gives no pill here. The result is nullopt, not an
    // empty string, so a caller can tell that there is nothing to show.
    for (PlayState s : {PlayState::idle, PlayState::buffering, PlayState::paused}) {
        EXPECT_EQ(headerPillText(s, 7), std::nullopt);
    }
}

// Whatever the lookup finds is counted, regardless of availability or listeners. "soon" is coming
// soon with 0 listeners and still counts, so with "pop" the result is 2 of 4.
TEST(StationView, LiveCountCountsStationsWithAStatus) {
    const std::vector<Station> stations{station("pop"), station("rock"), station("jazz"),
                                        station("soon", Availability::comingSoon)};
    std::map<QString, LiveStatus> statuses{{"pop", status(3)}, {"soon", status(0)}};  // rock: null member
    // The lookup hands out pointers into the captured map, so they hold only as long as the map
    // and the entry exist. Using find instead of operator[] keeps a miss from inserting an empty
    // status, which would then count as live.
    const StatusLookup lookup = [&](const QString &id) -> const LiveStatus * {
        auto it = statuses.find(id);
        return it == statuses.end() ? nullptr : &it->second;
    };
    // With the last argument false there is no text at all, even though the lookup would already
    // find two stations.
    EXPECT_EQ(liveCountText(stations, lookup, false), std::nullopt);
    EXPECT_EQ(liveCountText(stations, lookup, true), QStringLiteral("2/4 live"));
    EXPECT_EQ(liveCountText({}, lookup, true), QStringLiteral("0/0 live"));
}

// A missing station is decided first, then buffering, and only then the status. The first row
// proves the order: it is buffering with a full status, yet shows the invitation to choose a
// station.
TEST(StationView, MiniPlayerSecondLine) {
    const Station pop = station("pop");
    const LiveStatus full = status(1, QStringLiteral("Queen"), QStringLiteral("Bohemian Rhapsody"));
    const LiveStatus streamWithArtist = status(1, QStringLiteral("Queen"), std::nullopt, QStringLiteral("Radio Show"));
    const LiveStatus titleOnly = status(1, std::nullopt, QStringLiteral("Song"));
    const LiveStatus nothing = status(1);
    const QColor dim = withOpacity(palette::white, 0.55);
    struct Case {
        const char *what;
        const Station *current;
        PlayState state;
        const LiveStatus *status;
        TextLine expected;
    };
    // The artist is put in front of the song text, and that text already contains the artist when
    // there is a title too. This is why "Queen" appears twice in the third row but once with a
    // stream title. Without any text the tagline of "pop" is used.
    const Case cases[] = {
        {"no station", nullptr, PlayState::buffering, &full, {"Wähle einen Sender und hör direkt rein.", dim, 400}},
        {"buffering",
         &pop,
         PlayState::buffering,
         &full,
         {"Verbinde mit dem Stream …", withOpacity(palette::orange, 0.9), 600}},
        {"artist and title", &pop, PlayState::playing, &full, {"Queen · Queen – Bohemian Rhapsody", dim, 400}},
        {"artist and stream title", &pop, PlayState::playing, &streamWithArtist, {"Queen · Radio Show", dim, 400}},
        {"title only", &pop, PlayState::paused, &titleOnly, {"Song", dim, 400}},
        {"status without text", &pop, PlayState::idle, &nothing, {"Die Charts. Ohne Werbepause.", dim, 400}},
        {"no status", &pop, PlayState::idle, nullptr, {"Die Charts. Ohne Werbepause.", dim, 400}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(miniSecondLine(c.current, c.state, c.status), c.expected);
    }
    EXPECT_EQ(miniFirstLine(nullptr), QStringLiteral("Tamsel FM"));
    EXPECT_EQ(miniFirstLine(&pop), QStringLiteral("POP"));
}

// A player that reports playing wins over everything else, even in the buffering phase. Otherwise
// loading, buffering or a set want flag gives buffering. What remains is idle for the idle phase
// and paused for ready and completed.
TEST(StationView, PlayStateFromPlayerReports) {
    using P = ProcessingPhase;
    struct Case {
        bool playing;
        P phase;
        bool want;
        PlayState expected;
    };
    const Case cases[] = {
        {true, P::ready, false, PlayState::playing},      {true, P::buffering, true, PlayState::playing},
        {false, P::loading, false, PlayState::buffering}, {false, P::buffering, false, PlayState::buffering},
        {false, P::idle, false, PlayState::idle},         {false, P::idle, true, PlayState::buffering},
        {false, P::ready, false, PlayState::paused},      {false, P::ready, true, PlayState::buffering},
        {false, P::completed, false, PlayState::paused},  {false, P::completed, true, PlayState::buffering},
    };
    for (const Case &c : cases) {
        // These rows have no label, so the trace is built from the inputs themselves.
        SCOPED_TRACE(testing::Message() << c.playing << " " << toString(c.phase) << " " << c.want);
        EXPECT_EQ(playStateFor(PlayerReport{c.playing, c.phase}, c.want), c.expected);
    }
}

// The pair is the current volume and the one to return to. Muting stores the current volume as the
// second value, and toggling again restores it. The result is a new state, so the one it is called
// on stays as it was.
TEST(StationView, VolumeButtonRemembersTheVolumeBeforeMute) {
    VolumeState fresh;
    const VolumeState muted = fresh.toggled();
    EXPECT_EQ(muted, (VolumeState{0, 1}));
    EXPECT_EQ(muted.toggled(), (VolumeState{1, 1}));

    const VolumeState slider{0.3, 1.0};  // set by the now-playing sheet's slider
    // The remembered 1.0 is replaced by 0.3 at the moment of muting. Without that, unmuting would
    // jump to full volume instead of going back to 0.3.
    EXPECT_EQ(slider.toggled(), (VolumeState{0, 0.3}));
    EXPECT_EQ(slider.toggled().toggled(), (VolumeState{0.3, 0.3}));

    EXPECT_EQ(volumeIcon(0), icons::volumeOff);
    EXPECT_EQ(volumeIcon(0.3), icons::volumeDown);
    // The limit 0.5 itself already belongs to the louder icon.
    EXPECT_EQ(volumeIcon(0.5), icons::volumeUp);
    EXPECT_EQ(volumeIcon(1), icons::volumeUp);
}

TEST(StationView, NoticesAndPanelLines) {
    Station rock = station("rock", Availability::maintenance);
    // The helper would have named it "ROCK"; the notice must show the name as given, not the id.
    rock.name = QStringLiteral("Rock");
    EXPECT_EQ(notAvailableNotice(rock), QStringLiteral("Rock ist gerade nicht verfügbar – schau später wieder rein."));

    const ShowSlot morning{"Montag", "06:00", "10:00", "Frühstück", "Mia"};
    const ShowSlot evening{"Dienstag", "18:00", "20:00", "Abendshow", "Tom"};
    // The current show's line leaves out the weekday, while the next show's line starts with it.
    // Neither contains the show's title.
    EXPECT_EQ(currentShowLine(morning), QStringLiteral("Mia · 06:00 – 10:00"));
    EXPECT_EQ(nextShowLine(evening), QStringLiteral("Dienstag · 18:00 – 20:00 · Tom"));

    const QDateTime t0(QDate(2026, 12, 15), QTime(12, 0));
    // The span between the two times is cut to whole seconds, not rounded: 125,900 ms gives 125,
    // not 126. It also stays in seconds beyond a minute, and a span of zero still produces text.
    EXPECT_EQ(heardForText(TrackPlay{std::nullopt, "Song", t0, t0.addMSecs(125'900)}),
              QStringLiteral("vor 125s entdeckt"));
    EXPECT_EQ(heardForText(TrackPlay{std::nullopt, "Song", t0, t0}), QStringLiteral("vor 0s entdeckt"));

    const NowPlayingText stream =
        nowPlayingText(status(1, QStringLiteral("Queen"), std::nullopt, QStringLiteral("Show")));
    EXPECT_EQ(stream.title, QStringLiteral("Show"));
    EXPECT_EQ(stream.artist, QStringLiteral("Queen"));
    // With both present, the title wins over the stream title, which is only the fallback used in
    // the case above.
    EXPECT_EQ(nowPlayingText(status(1, std::nullopt, QStringLiteral("T"), QStringLiteral("S"))).title,
              QStringLiteral("T"));
}

}  // namespace
}  // namespace tamsel
