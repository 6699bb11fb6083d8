// Generated station art: the fixed table, the hash-derived art, the painter's geometry and its
// cached layers.
#include "radio/station_art.h"
#include "ui/effects.h"

#include <QImage>
#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tamsel {
namespace {

TEST(StationArt, FixedStationsUseTheirTableRows) {
    struct Row {
        const char *id;
        QRgb primary, secondary;
        ArtPattern pattern;
        const char *tagline;
    };
    const Row rows[] = {
        {"pop", 0xFFFF6584, 0xFFFFC371, ArtPattern::burst, "Die Charts. Ohne Werbepause."},
        {"rock", 0xFFFF4D4D, 0xFF6C63FF, ArtPattern::bars, "Gitarren laut, Ansagen kurz."},
        {"schlager", 0xFF22D3EE, 0xFFA3E635, ArtPattern::waves, "Deutsche Hits zum Mitsingen."},
        {"live", 0xFF6C63FF, 0xFFFF6584, ArtPattern::rings, "Wenn wir senden, ist es echt."},
        {"remix", 0xFF8B5CF6, 0xFF22D3EE, ArtPattern::grid, "Bekannt, aber schneller."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.id);
        const StationArt art = StationArt::of(QString::fromUtf8(row.id));
        EXPECT_EQ(art.primary.rgba(), row.primary);
        EXPECT_EQ(art.secondary.rgba(), row.secondary);
        EXPECT_EQ(art.pattern, row.pattern);
        EXPECT_EQ(art.tagline, QString::fromUtf8(row.tagline));
    }
}

TEST(StationArt, OtherIdsGetHashedArt) {
    const StationArt abc = StationArt::of(QStringLiteral("abc"));
    EXPECT_EQ(StationArt::hashOf(QStringLiteral("abc")), 42747);
    EXPECT_EQ(abc.primary.rgba(), 0xFF9257DBu);
    EXPECT_EQ(abc.secondary.rgba(), 0xFFBD2898u);
    EXPECT_EQ(abc.pattern, ArtPattern::grid);
    EXPECT_EQ(abc.tagline, QStringLiteral("Neu im Tamsel-Netz."));

    const StationArt empty = StationArt::of(QString());
    EXPECT_EQ(StationArt::hashOf(QString()), 7);
    EXPECT_EQ(empty.pattern, ArtPattern::grid);
    EXPECT_EQ(empty.primary, StationArt::fromHsl(7, 0.65, 0.60));

    // Exact ids only: a capital letter is a different station.
    const StationArt capitalPop = StationArt::of(QStringLiteral("Pop"));
    EXPECT_NE(capitalPop, StationArt::of(QStringLiteral("pop")));
    EXPECT_EQ(capitalPop.tagline, QStringLiteral("Neu im Tamsel-Netz."));

    // Same id, same art; hashing works on UTF-16 code units (an emoji is two of them).
    EXPECT_EQ(StationArt::of(QStringLiteral("jazz")), StationArt::of(QStringLiteral("jazz")));
    EXPECT_EQ(StationArt::hashOf(QString::fromUtf8("\xF0\x9F\x8E\xA7")), ((7 * 31 + 0xD83C) * 31 + 0xDFA7) & 0xFFFF);
}

TEST(StationArt, HslCoversEverySextantAndRoundsHalvesUp) {
    struct Case {
        double hue, s, l;
        QRgb expected;
    };
    const Case cases[] = {
        {0, 1, 0.5, 0xFFFF0000},       {60, 1, 0.5, 0xFFFFFF00},      {120, 1, 0.5, 0xFF00FF00},
        {180, 1, 0.5, 0xFF00FFFF},     {240, 1, 0.5, 0xFF0000FF},     {300, 1, 0.5, 0xFFFF00FF},
        {0, 0, 0.5, 0xFF808080},  // 127.5 rounds away from zero
        {267, 0.65, 0.60, 0xFF9257DB}, {315, 0.65, 0.45, 0xFFBD2898},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hue);
        EXPECT_EQ(StationArt::fromHsl(c.hue, c.s, c.l).rgba(), c.expected);
    }
}

TEST(StationArtPainter, BarsGeometryIn210Square) {
    const auto bars = StationArtPainter::barRects(QSizeF(210, 210), 0);
    ASSERT_EQ(bars.size(), 14u);
    EXPECT_NEAR(bars[0].width(), 8.82, 0.005);
    EXPECT_NEAR(bars[0].left(), 3.53, 0.005);
    EXPECT_NEAR(bars[0].right(), 12.35, 0.005);
    EXPECT_NEAR(bars[13].right(), 207.35, 0.005);
    for (const QRectF &bar : bars) {
        EXPECT_DOUBLE_EQ(bar.bottom(), 210);
        EXPECT_GE(bar.height(), 0.15 * 210 - 1e-9);
        EXPECT_LE(bar.height(), 0.75 * 210 + 1e-9);
    }
}

TEST(StationArtPainter, PatternGeometry) {
    const QSizeF size(300, 200);  // S = 200, centre (216, 100)
    EXPECT_EQ(StationArtPainter::patternCentre(size), QPointF(216, 100));

    const auto radii = StationArtPainter::ringRadii(size, 0);
    ASSERT_EQ(radii.size(), 7u);
    EXPECT_NEAR(radii[0], 200 * (0.1 + 0.03 * std::sin(1.0)), 1e-9);
    EXPECT_NEAR(radii[6], 200 * (0.7 + 0.03 * std::sin(7.0)), 1e-9);

    const auto waves = StationArtPainter::wavePolylines(size, 0);
    ASSERT_EQ(waves.size(), 5u);
    EXPECT_EQ(waves[0].front(), QPointF(0, 40));
    EXPECT_EQ(waves[4].front(), QPointF(0, 160));
    EXPECT_EQ(waves[0].size(), 2u + 300 / 6);  // start point, then x = 0, 6, ..., 300
    EXPECT_DOUBLE_EQ(waves[0].back().x(), 300);

    const auto rays = StationArtPainter::burstEnds(size, 0);
    ASSERT_EQ(rays.size(), 16u);
    EXPECT_NEAR(rays[0].x(), 216 + 110, 1e-9);
    EXPECT_NEAR(rays[0].y(), 100, 1e-9);
    EXPECT_NEAR(rays[4].y(), 100 + 110, 1e-9);

    // The burst turns by 0.6 radians per unit of phase.
    const auto turned = StationArtPainter::burstEnds(size, 1);
    EXPECT_NEAR(turned[0].x(), 216 + 110 * std::cos(0.6), 1e-9);
    EXPECT_NEAR(turned[0].y(), 100 + 110 * std::sin(0.6), 1e-9);
}

QImage render(const StationArt &art, double phase, double intensity, QSize size = QSize(120, 90)) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    StationArtPainter(art, phase, intensity).paint(p, QSizeF(size));
    return image;
}

TEST(StationArtPainter, PhaseOneRepeatsPhaseZeroExceptTheBurst) {
    for (const char *id : {"live", "schlager", "rock"}) {  // rings, waves, bars
        SCOPED_TRACE(id);
        const StationArt art = StationArt::of(QString::fromUtf8(id));
        EXPECT_EQ(render(art, 0, 1), render(art, 1, 1));
        EXPECT_NE(render(art, 0, 1), render(art, 0.25, 1));
    }
    const StationArt pop = StationArt::of(QStringLiteral("pop"));
    EXPECT_NE(render(pop, 0, 1), render(pop, 1, 1));
}

TEST(StationArtPainter, IntensityScalesColourButNotTheShade) {
    // At intensity 0 only the shade is left, whatever the art.
    const QImage rock0 = render(StationArt::of(QStringLiteral("rock")), 0, 0);
    EXPECT_EQ(rock0, render(StationArt::of(QStringLiteral("pop")), 0.3, 0));
    const QImage faint = render(StationArt::of(QStringLiteral("rock")), 0, 0.38);
    const QImage full = render(StationArt::of(QStringLiteral("rock")), 0, 1);
    const QPoint probe(5, 5);  // the shade lies over the whole picture, about half opaque here
    const auto lum = [](QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); };
    EXPECT_LT(lum(rock0.pixel(probe)), lum(faint.pixel(probe)));
    EXPECT_LT(lum(faint.pixel(probe)), lum(full.pixel(probe)));
}

TEST(StationArtPainter, RepaintsOnlyOnChange) {
    const StationArt art = StationArt::of(QStringLiteral("live"));
    const StationArtPainter a(art, 0.5, 1);
    EXPECT_FALSE(a.shouldRepaint(StationArtPainter(art, 0.5, 1)));
    EXPECT_TRUE(a.shouldRepaint(StationArtPainter(art, 0.6, 1)));
    EXPECT_TRUE(a.shouldRepaint(StationArtPainter(art, 0.5, 0.38)));
    EXPECT_TRUE(a.shouldRepaint(StationArtPainter(StationArt::of(QStringLiteral("pop")), 0.5, 1)));
}

// The largest difference of one colour channel between two pictures of the same size.
int channelDistance(const QImage &a, const QImage &b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

// Transparent pictures of the disc's size, as the sheet's disc paints them.
QImage atRatio(qreal dpr) {
    QImage image((QSizeF(210, 210) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

TEST(StationArtLayers, LookLikeThePainterFrameAfterFrame) {
    // One cache through all cases in a row: each case changes the phase and often the art, the
    // intensity or the ratio, so a stale background or shade shows up as a difference.
    struct Case {
        const char *why;
        const char *id;
        double phase;
        double intensity;
        qreal dpr;
    };
    const Case cases[] = {
        {"rings", "live", 0.0, 1, 1},
        {"rings, next frame", "live", 0.37, 1, 1},
        {"rings, dimmed", "live", 0.37, 0.75, 1},
        {"waves on another station", "schlager", 0.81, 0.75, 1},
        {"bars at full colour again", "rock", 0.5, 1, 1},
        {"burst on a sharper screen", "pop", 0.2, 1, 2},
        {"grid on a fractional ratio", "remix", 0.6, 1, 1.5},
        {"hashed art", "kw-17", 0.9, 1, 1},
        {"no colour left", "kw-17", 0.9, 0, 1},
    };
    StationArtLayers layers;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const StationArtPainter art(StationArt::of(QString::fromUtf8(c.id)), c.phase, c.intensity);
        QImage direct = atRatio(c.dpr);
        QImage cached = atRatio(c.dpr);
        {
            QPainter p(&direct);
            art.paint(p, QSizeF(210, 210));
        }
        {
            QPainter p(&cached);
            layers.paint(p, art, QSizeF(210, 210), c.dpr);
        }
        // The shade goes through a picture before it is blended: a rounding step at most.
        EXPECT_LE(channelDistance(direct, cached), 2);
    }
}

// The disc paints its art on a thread of the painting pool, where the raster engine fills each
// stroke whole instead of in pieces on the pool's threads: the pixels must not change.
TEST(StationArtLayers, PaintOnAPoolThreadAsOnThisThread) {
    struct Case {
        const char *why;
        const char *id;
        double phase;
        qreal dpr;
    };
    const Case cases[] = {
        {"rings: large circles", "live", 0.37, 1},
        {"waves: polylines across the disc", "schlager", 0.81, 1},
        {"grid: long straight lines", "remix", 0.6, 1},
        {"bars: tall rounded fills", "rock", 0.5, 1},
        {"burst: long rays, on a sharper screen", "pop", 0.2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const StationArtPainter art(StationArt::of(QString::fromUtf8(c.id)), c.phase, 1);
        QImage here = atRatio(c.dpr);
        QImage pooled = atRatio(c.dpr);
        {
            StationArtLayers layers;
            QPainter p(&here);
            layers.paint(p, art, QSizeF(210, 210), c.dpr);
        }
        bool onPoolThread = false;
        {
            StationArtLayers layers;
            paintOnPoolThread([&] {
                onPoolThread = QThreadPool::globalInstance()->contains(QThread::currentThread());
                QPainter p(&pooled);
                layers.paint(p, art, QSizeF(210, 210), c.dpr);
            });
        }
        EXPECT_TRUE(onPoolThread);
        EXPECT_EQ(here, pooled);
    }
}

}  // namespace
}  // namespace tamsel
