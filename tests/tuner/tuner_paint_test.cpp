// What the tuner screen draws, read as data: the Morse timeline of the ghost card, the dial's
// ticks, the static's bars, the time bases and the page transition.
#include "tuner/tuner_paint.h"
#include "tuner/ghost_card.h"
#include "tuner/tuner_route.h"
#include "ui/theme.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tamsel {
namespace {

using std::chrono::milliseconds;

// A span holds its start, its length in units, the index of its letter and whether it is the
// pause. A dot lasts 1 unit and a dash 3, with 1 dark unit inside a letter and 3 between letters:
// T ends at 3, so A starts at 6. The pause belongs to no letter, hence -1.
TEST(GhostCard, TheTimelineSpellsTamselInUnitsOf150Ms) {
    // start-end per span: T 0-3; A 6-7, 8-11; M 14-17, 18-21; S 24-25, 26-27, 28-29; E 32-33;
    // L 36-37, 38-41, 42-43, 44-45; the pause 48-56.
    const std::vector<MorseSpan> expected = {
        {0, 3, 0, false},  {6, 1, 1, false},  {8, 3, 1, false},  {14, 3, 2, false}, {18, 3, 2, false},
        {24, 1, 3, false}, {26, 1, 3, false}, {28, 1, 3, false}, {32, 1, 4, false}, {36, 1, 5, false},
        {38, 3, 5, false}, {42, 1, 5, false}, {44, 1, 5, false}, {48, 8, -1, true},
    };
    EXPECT_EQ(morseSpans(), expected);
    EXPECT_EQ(morseTotalUnits(morseSpans()), 56);
    // An empty timeline still has a length of 1, so a caller can divide by the total.
    EXPECT_EQ(morseTotalUnits({}), 1);
}

TEST(GhostCard, TheLitLetterFollowsTheCycle) {
    struct Case {
        const char *why;
        int ms;
        MorseState state;
    };
    // A span includes its start and excludes its end: 449 ms lies in unit 2, still T's dash, and
    // 450 ms opens unit 3, which is dark. A gap inside a letter reports no letter either, as at
    // 1050 ms, unit 7. The cycle lasts 56 × 150 = 8400 ms.
    const Case cases[] = {
        {"T's dash at the start", 0, {0, true}},
        {"T's dash until 0.45 s", 449, {0, true}},
        {"the gap after T", 450, {-1, false}},
        {"still the gap between letters", 899, {-1, false}},
        {"A's dot", 900, {1, true}},
        {"the gap inside A", 1050, {-1, false}},
        {"L's last dot", 44 * 150, {5, true}},
        {"the closing pause begins", 7200, {-1, false}},
        {"the end of the closing pause", 8399, {-1, false}},
        {"the next cycle starts at T", 8400, {0, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(morseStateAt(milliseconds(c.ms)), c.state);
    }
}

TEST(TunerDial, TicksCoverTheVisibleSpanAndStopAtTheEndsOfTheScale) {
    const double width = 700, k = 100, centre = 350;
    struct Case {
        const char *why;
        double freq;
        int first, last;  // tenths of a MHz
    };
    // At 700 px and 100 px per MHz the ticks reach 3.5 + 0.5 = 4 MHz to either side, cut off at
    // 87.5 and 108. Around 96.55 that is 92.55 to 100.55, widened outwards to the tenths 925 and
    // 1006.
    const Case cases[] = {
        {"at the bottom end: nothing left of the needle", 87.5, 875, 915},
        {"at the top end: nothing right of the needle", 108.0, 1040, 1080},
        {"mid-scale: the visible 7 MHz and half a MHz either side", 96.5, 925, 1005},
        {"off the tenths: 82 ticks", 96.55, 925, 1006},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const std::vector<DialTick> ticks = dialTicks(c.freq, width, k);
        ASSERT_FALSE(ticks.empty());
        EXPECT_EQ(ticks.front().tenth, c.first);
        EXPECT_EQ(ticks.back().tenth, c.last);
        // With the first and last tick fixed, a tenth left out or drawn twice would change the
        // count.
        EXPECT_EQ(static_cast<int>(ticks.size()), c.last - c.first + 1);
        EXPECT_LE(ticks.size(), 82u);
        for (const DialTick &t : ticks) EXPECT_NEAR(t.x, (t.tenth / 10.0 - c.freq) * k + centre, 1e-9);
    }

    // Looks up the tick at the needle's x, the centre of the dial. It returns a copy because the
    // list it searches is a temporary; without a match it returns a default tick.
    const auto under = [&](double freq) {
        for (const DialTick &t : dialTicks(freq, width, k))
            if (std::abs(t.x - centre) < 1e-9) return t;
        return DialTick{};
    };
    const DialTick bottom = under(87.5);
    EXPECT_EQ(bottom.tenth, 875);
    EXPECT_EQ(bottom.length, 16) << "a half-MHz tick under the needle";
    EXPECT_EQ(bottom.opacity, 0.5);
    EXPECT_FALSE(bottom.whole);
    const DialTick top = under(108.0);
    EXPECT_EQ(top.tenth, 1080);
    EXPECT_EQ(top.length, 26) << "the whole-MHz tick numbered 108";
    EXPECT_EQ(top.strokeWidth, 1.8);
    EXPECT_TRUE(top.whole);
    // 967 is a multiple of neither 10 nor 5, so the tick has the shortest of the three lengths: 26
    // for a whole MHz, 16 for a half, 9 for the other tenths.
    const DialTick tenth = under(96.7);
    EXPECT_EQ(tenth.length, 9);
    EXPECT_EQ(tenth.opacity, 0.28);
}

// The largest difference of one colour channel between two pictures of the same size.
int channelDistance(const QImage &a, const QImage &b) {
    // Takes the worst pixel, not an average, so a small wrong spot is not evened out. The bounds
    // come from a alone, which is why both pictures need the same size; alpha is not compared.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return worst;
}

// A resting dial is copied from its picture. One picture through all cases in a row: each case
// moves the glow and often the frequency, the stations, the ring or the ratio, so a stale picture
// shows up as a difference from the dial painted directly.
TEST(TunerDial, ThePictureLooksLikeThePaintedDialFrameAfterFrame) {
    TunerStation pop;
    pop.id = QStringLiteral("pop");
    pop.name = QStringLiteral("Pop");
    pop.listeners = 12;
    pop.accent = QColor(0xFF6584);
    TunerStation rock = pop;
    rock.id = QStringLiteral("rock");
    rock.name = QStringLiteral("Rock");
    // The copy brought along pop's 12 listeners. Rock has none until rockLive gives it 3, so the
    // two lists differ in nothing but that count.
    rock.listeners.reset();
    const std::vector<TunerStation> two{pop, rock};
    std::vector<TunerStation> rockLive = two;
    rockLive[1].listeners = 3;
    const TunerFrequencies frequencies{{QStringLiteral("pop"), 88.6}, {QStringLiteral("rock"), 90.8}};
    const TunerFrequencies none;

    struct Case {
        const char *why;
        double freq;
        double glow;
        bool ring;
        qreal dpr;
        const std::vector<TunerStation> *stations;
        const TunerFrequencies *frequencies;
    };
    // The order belongs to the test, since a case starts from the picture the one before it left
    // behind. Between "the focus ring shows" and "the ring goes" nothing but the ring changes, so
    // a ring kept in the copied picture would show up.
    const Case cases[] = {
        {"locked, glow at its weakest", 88.6, 0.75, false, 1, &two, &frequencies},
        {"the glow rises", 88.6, 0.8123, false, 1, &two, &frequencies},
        {"the glow a hair further: within the same step", 88.6, 0.8131, false, 1, &two, &frequencies},
        {"the dial moves", 89.7, 0.9, false, 1, &two, &frequencies},
        {"the focus ring shows", 89.7, 1.0, true, 1, &two, &frequencies},
        {"the ring goes", 89.7, 1.0, false, 1, &two, &frequencies},
        {"a station goes live", 89.7, 0.95, false, 1, &rockLive, &frequencies},
        {"no stations on the scale", 96.5, 0.8, false, 1, &rockLive, &none},
        {"a sharper screen, at the ghost", 107.6, 0.85, true, 2, &two, &frequencies},
    };
    const double width = 700;
    DialPicture picture;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const DialScene scene{c.freq, 100, c.glow, c.frequencies, c.stations};
        // Both sides get the same ring: drawn straight after paintDial() on the one, handed to the
        // picture on the other, together with a number that changes whenever the ring comes or
        // goes.
        const auto ring = [&](QPainter &p) {
            if (!c.ring) return;
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(0x6C63FF), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(2, 2, width - 4, kDialHeight - 4), 12, 12);
        };
        // The image is sized in device pixels: at a ratio of 2 the 700 wide dial needs 1400
        // columns, while the painting code keeps using logical coordinates.
        QImage direct((QSizeF(width, kDialHeight) * c.dpr).toSize(), QImage::Format_RGB32);
        direct.setDevicePixelRatio(c.dpr);
        direct.fill(Qt::black);
        QImage copied = direct;
        {
            // The block ends the painter before the pixels are read.
            QPainter p(&direct);
            paintDial(p, width, scene);
            ring(p);
        }
        {
            QPainter p(&copied);
            picture.paint(p, width, scene, c.ring ? 1 : 0, ring);
        }
        // The glow is painted at its step's opacity: a unit or two of a channel where it rounds.
        EXPECT_LE(channelDistance(direct, copied), 2);
    }
}

TEST(TunerStatic, APhaseAlwaysGivesTheSamePicture) {
    const QSizeF size(900, 186);
    const StaticPicture a = staticPicture(0.5, size);
    const StaticPicture again = staticPicture(0.5, size);
    const StaticPicture sameSeed = staticPicture(0.5004, size);  // floor(1000 t) = 500 as well
    const StaticPicture next = staticPicture(0.501, size);
    // Stops the test on a wrong count, because the loop below indexes 90 bars.
    ASSERT_EQ(a.bars.size(), 90u);
    const auto same = [](const StaticPicture &x, const StaticPicture &y) {
        // The scan line is left out on purpose: it follows t itself and not the seed, so between
        // 0.5 and 0.5004 it moves by 186 × 1.7 × 0.0004, about 0.13, while the bars stay the same.
        for (std::size_t i = 0; i < x.bars.size(); ++i)
            if (x.bars[i].rect != y.bars[i].rect || x.bars[i].opacity != y.bars[i].opacity) return false;
        return true;
    };
    EXPECT_TRUE(same(a, again));
    EXPECT_TRUE(same(a, sameSeed));
    EXPECT_FALSE(same(a, next));

    for (int i = 0; i < 90; ++i) {
        SCOPED_TRACE(i);
        const StaticBar &b = a.bars[i];
        // 900 / 90 gives 10 px per bar, of which 8.5 are filled and 1.5 stay free.
        EXPECT_DOUBLE_EQ(b.rect.left(), i * 10.0);
        EXPECT_DOUBLE_EQ(b.rect.width(), 8.5);
        EXPECT_LT(b.rect.height(), 186 * 0.75);
        EXPECT_NEAR(b.rect.center().y(), 93, 1e-9) << "centred vertically";
        EXPECT_GE(b.opacity, 0.03);
        EXPECT_LT(b.opacity, 0.1);
    }
    // The scan line's top at Hn × frac(1.7 t).
    EXPECT_NEAR(a.scanLine.top(), 186 * 0.85, 1e-9);
    EXPECT_NEAR(staticPicture(0.8, size).scanLine.top(), 186 * (1.36 - 1), 1e-9);
    EXPECT_EQ(a.scanLine.height(), 1.6);
    EXPECT_EQ(a.scanLine.width(), 900);
}

// The static and the dial's glow are painted in bands of rows (so the raster engine keeps them on
// this thread); the pixels must be those of one fill per bar.
TEST(TunerStatic, BandedPaintingGivesThePixelsOfPlainFills) {
    struct Case {
        const char *why;
        QRectF area;
        double t;
        qreal dpr;
    };
    // At t = 0.5875 the scan line's top is at 186 × 0.99875 = 185.77, so its height of 1.6 reaches
    // past the lower edge of the area.
    const Case cases[] = {
        {"the signal window's content", QRectF(28, 28, 1224, 186), 0.5, 1},
        {"tallest bars, the scan line at the bottom", QRectF(28, 28, 1224, 186), 0.5875, 1},
        {"bands not on a multiple of 64", QRectF(3, 17, 500, 131), 0.123, 1},
        {"a high-density screen", QRectF(28, 28, 640, 186), 0.75, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The area's offset and the extra 30 leave a border around it in the image, so paint that
        // spills over the edge is compared as well. The first case is 28 + 1224 + 30 = 1282 wide.
        const QSize size = ((c.area.size() + QSizeF(c.area.left() + 30, c.area.top() + 30)) * c.dpr).toSize();
        QImage banded(size, QImage::Format_ARGB32_Premultiplied);
        banded.setDevicePixelRatio(c.dpr);
        banded.fill(QColor::fromRgba(tunerColours::panelBrown));
        QImage plain = banded;
        {
            QPainter p(&banded);
            paintStatic(p, c.area, c.t);
        }
        {
            QPainter p(&plain);
            // staticPicture() is given a size but no place, so its rectangles count from 0, 0 and
            // have to be moved to the area.
            p.translate(c.area.topLeft());
            const StaticPicture picture = staticPicture(c.t, c.area.size());
            for (const StaticBar &bar : picture.bars) p.fillRect(bar.rect, withOpacity(palette::white, bar.opacity));
            p.fillRect(picture.scanLine, withOpacity(palette::white, 0.1));
        }
        // The pixels must match exactly: bands that overlapped would lay the translucent white
        // twice on a row and brighten it.
        EXPECT_EQ(banded, plain);
    }
}

TEST(TunerTimeBases, GlowSwingsBothWaysAndNoiseRises) {
    struct Case {
        int ms;
        double glow;
        double noise;
    };
    // The glow takes 1600 ms up and 1600 ms down again, so 800 and 2400 both give 0.5. The noise
    // jumps back to 0 after 900 ms: 1600 leaves 700, 2400 leaves 600 and 3200 leaves 500.
    const Case cases[] = {
        {0, 0, 0},
        {450, 450 / 1600.0, 0.5},
        {800, 0.5, 800 / 900.0},
        {1600, 1, 700 / 900.0},
        {2400, 0.5, 600 / 900.0},
        {3200, 0, 500 / 900.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_DOUBLE_EQ(glowPhase(milliseconds(c.ms)), c.glow);
        EXPECT_DOUBLE_EQ(noisePhase(milliseconds(c.ms)), c.noise);
    }
    EXPECT_DOUBLE_EQ(glowFactor(0), 0.75);
    EXPECT_DOUBLE_EQ(glowFactor(1), 1.0);
}

TEST(TunerRoute, ThePageSwingsUpFromTiltedBackAndGrows) {
    EXPECT_NEAR(easeOutQuart(0), 0, 1e-6);
    EXPECT_NEAR(easeOutQuart(1), 1, 1e-6);
    double last = 0;
    for (int i = 1; i <= 20; ++i) {
        const double v = easeOutQuart(i / 20.0);
        EXPECT_GT(v, last) << i;
        last = v;
    }
    // The Bézier stands in for 1 - (1 - p)^4; cubic-bezier(0.165, 0.84, 0.44, 1) at 0.1 is 0.388.
    EXPECT_NEAR(easeOutQuart(0.1), 0.388, 0.002);
    // The curve strays further from the formula near the start: at 0.1 the formula gives 0.344
    // against 0.388, more than the 0.03 allowed here, so that point has its own check above.
    for (double p : {0.25, 0.5, 0.75}) EXPECT_NEAR(easeOutQuart(p), 1 - std::pow(1 - p, 4), 0.03) << p;

    const QRectF screen(0, 0, 1000, 800);
    EXPECT_EQ(tunerTransform(1, screen).map(QPointF(123, 456)), QPointF(123, 456)) << "open: in place";

    const QTransform closed = tunerTransform(0, screen);
    EXPECT_EQ(closed.map(QPointF(500, 400)), QPointF(500, 400)) << "about the centre";
    const QPointF topLeft = closed.map(QPointF(0, 0)), topRight = closed.map(QPointF(1000, 0));
    const QPointF bottomLeft = closed.map(QPointF(0, 800)), bottomRight = closed.map(QPointF(1000, 800));
    EXPECT_LT(topRight.x() - topLeft.x(), bottomRight.x() - bottomLeft.x()) << "the top edge leans away";
    // The middle row lies on the axis of the tilt and shows the plain scale: the right edge moves
    // from 1000 to 500 + 430 = 930.
    EXPECT_NEAR(closed.map(QPointF(1000, 400)).x() - 500, 0.86 * 500, 1e-9) << "86 % across the middle";
    // 0.86 × 400 × cos(0.9) is about 213.8, against 344 without the tilt. The receding top edge
    // shrinks further with distance, so this is an upper bound, and the 1 is slack.
    EXPECT_LT(400 - topLeft.y(), 0.86 * 400 * std::cos(0.9) + 1) << "foreshortened by the tilt";

    const Route route = tunerRoute(nullptr);
    EXPECT_EQ(route.openDuration, milliseconds(520));
    EXPECT_EQ(route.closeDuration, milliseconds(320));
}

}  // namespace
}  // namespace tamsel
