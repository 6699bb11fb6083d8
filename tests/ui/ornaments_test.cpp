// The glow and charge-ring drawing rules: worked examples of their geometry, and pictures that
// show the ring turns the right way.
#include "ui/ornaments.h"
#include "ui/effects.h"
#include "ui/pulse_layer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace tamsel {
namespace {

// At phase 0 the first blob sits midway across, at x 500, and on the lower edge of the vertical
// band that the next test checks, at y 504. The second blob's position is given to one decimal,
// hence its wider tolerance.
TEST(GlowPainter, BlobsAtTheStartOfTheCycle) {
    const auto blobs = GlowPainter::blobs(QSizeF(1000, 800), 0.0);
    EXPECT_NEAR(blobs[0].centre.x(), 500, 1e-9);
    EXPECT_NEAR(blobs[0].centre.y(), 504, 1e-9);
    EXPECT_NEAR(blobs[0].radius, 700, 1e-9);
    EXPECT_NEAR(blobs[1].centre.x(), 828.0, 0.05);
    EXPECT_NEAR(blobs[1].centre.y(), 302.5, 0.05);
    EXPECT_NEAR(blobs[1].radius, 550, 1e-9);
    EXPECT_NEAR(blobs[2].radius, 450, 1e-9);
    EXPECT_EQ(blobs[0].colour, 0xFF6C63FFu);
    EXPECT_EQ(blobs[1].colour, 0xFFFF6584u);
    EXPECT_EQ(blobs[2].colour, 0xFF22D3EEu);
}

// Samples 201 phases, both ends of the cycle included. For this size the bands are 12 to 88 % of
// the width and 7 to 63 % of the height; the small slack is for centres that touch an edge.
TEST(GlowPainter, BlobsStayInsideTheirBandsOverACycle) {
    for (int i = 0; i <= 200; ++i) {
        for (const auto &b : GlowPainter::blobs(QSizeF(1000, 800), i / 200.0)) {
            EXPECT_GE(b.centre.x(), 120 - 1e-6);
            EXPECT_LE(b.centre.x(), 880 + 1e-6);
            EXPECT_GE(b.centre.y(), 56 - 1e-6);
            EXPECT_LE(b.centre.y(), 504 + 1e-6);
        }
    }
}

TEST(GlowPainter, PaintsTheNightGradientTopToBottom) {
    QImage img(100, 300, QImage::Format_ARGB32_Premultiplied);
    // A loud starting colour: a pixel the painter missed would keep red at 255 and fail the check
    // that the top's red is below 80.
    img.fill(Qt::red);
    QPainter p(&img);
    GlowPainter(0.0).paint(p, QSizeF(img.size()));
    p.end();
    // Every pixel is covered, and the blobs only lighten the dark base a little.
    const QColor top = img.pixelColor(2, 0), bottom = img.pixelColor(50, 299);
    EXPECT_EQ(top.alpha(), 255);
    EXPECT_LT(bottom.red() + bottom.green() + bottom.blue(), top.red() + top.green() + top.blue() + 60);
    EXPECT_LT(top.red(), 80);
}

TEST(ChargeRingPainter, Geometry) {
    struct Case {
        double progress;
        double sweep;  // in turns
        double halo;
    };
    // The sweep follows progress, clamped to 0 to 1, so -0.5 gives nothing and 1.4 one full turn.
    // The halo is absent up to 0.9 and reaches 0.6 at 1; 0.95 is halfway and gives 0.3.
    const Case cases[] = {{0, 0, 0},   {0.25, 0.25, 0}, {0.9, 0.9, 0}, {0.95, 0.95, 0.3},
                          {1, 1, 0.6}, {-0.5, 0, 0},    {1.4, 1, 0.6}};
    for (const auto &c : cases) {
        const auto g = ChargeRingPainter::geometry(QSizeF(210, 210), c.progress);
        // Half the side less 3 px: 105 - 3 here, and 60 - 3 = 57 for the 300 by 120 case below.
        EXPECT_NEAR(g.radius, 102, 1e-9);
        EXPECT_NEAR(g.centre.x(), 105, 1e-9);
        EXPECT_NEAR(g.sweepRadians, c.sweep * 2 * std::numbers::pi, 1e-9) << c.progress;
        EXPECT_NEAR(g.haloOpacity, c.halo, 1e-9) << c.progress;
    }
    EXPECT_NEAR(ChargeRingPainter::geometry(QSizeF(300, 120), 0.5).radius, 57, 1e-9);  // the shorter side
}

// Alpha of the ring's pixel at a clock angle (0 = 12 o'clock, clockwise, in degrees).
int ringAlphaAt(const QImage &img, double clockDegrees) {
    // Twelve o'clock becomes -90 degrees, which points up because y grows downwards: clock angle 0
    // reads pixel (105, 3), and 90 reads (207, 105).
    const double a = (clockDegrees - 90) * std::numbers::pi / 180;  // screen angle, y down
    // Must equal the radius that geometry gives for 210 by 210, or the samples would miss the
    // stroke.
    const double r = 102;
    return qAlpha(img.pixel(int(std::lround(105 + r * std::cos(a))), int(std::lround(105 + r * std::sin(a)))));
}

QImage ring(double progress) {
    QImage img(210, 210, QImage::Format_ARGB32_Premultiplied);
    // Starting from full transparency makes any alpha found later the ring's own.
    img.fill(Qt::transparent);
    QPainter p(&img);
    ChargeRingPainter(progress).paint(p, QSizeF(210, 210));
    return img;
}

TEST(ChargeRingPainter, AQuarterRunsFromTwelveToThreeOClock) {
    const QImage img = ring(0.25);
    EXPECT_GT(ringAlphaAt(img, 45), 200);
    EXPECT_GT(ringAlphaAt(img, 10), 200);
    // 135 degrees lies past the end of the quarter and 315 before its start; a ring turning
    // anticlockwise would cover 315.
    EXPECT_EQ(ringAlphaAt(img, 135), 0);
    EXPECT_EQ(ringAlphaAt(img, 315), 0);
    EXPECT_EQ(qAlpha(img.pixel(105, 105)), 0);  // no lines to the centre
}

TEST(ChargeRingPainter, EmptyAtZeroAndClosedWithHaloWhenFull) {
    const QImage empty = ring(0);
    for (int y = 0; y < empty.height(); ++y)
        for (int x = 0; x < empty.width(); ++x) ASSERT_EQ(qAlpha(empty.pixel(x, y)), 0);
    const QImage full = ring(1);
    // One sample in each quarter of the turn, so a missing part of the circle that wide is
    // noticed.
    for (double deg : {30.0, 120.0, 210.0, 300.0}) EXPECT_GT(ringAlphaAt(full, deg), 150) << deg;
}

TEST(Effects, SawtoothAndEasing) {
    using std::chrono::milliseconds;
    EXPECT_DOUBLE_EQ(sawtooth(milliseconds(0), milliseconds(1400)), 0);
    EXPECT_DOUBLE_EQ(sawtooth(milliseconds(700), milliseconds(1400)), 0.5);
    EXPECT_DOUBLE_EQ(sawtooth(milliseconds(1400), milliseconds(1400)), 0);
    // The phase is the remainder over the period: 15400 leaves 1400 of 14000, which is 0.1. A
    // whole period gives 0, not 1.
    EXPECT_DOUBLE_EQ(sawtooth(milliseconds(15400), milliseconds(14000)), 0.1);
    EXPECT_DOUBLE_EQ(easeOutCubic(0), 0);
    EXPECT_DOUBLE_EQ(easeOutCubic(0.5), 0.875);
    EXPECT_DOUBLE_EQ(easeOutCubic(1), 1);
    // Input beyond 1 is clamped; the bare cubic 1 - (1 - t)^3 would give 2 here.
    EXPECT_DOUBLE_EQ(easeOutCubic(2), 1);
}

TEST(Effects, PulsingDotHalo) {
    PulsingDot dot(Qt::green, 5);
    // Three times the dot's diameter, which is the room the halo needs at its widest.
    EXPECT_EQ(dot.size(), QSize(15, 15));
    const auto start = PulsingDot::haloAt(5, 0);
    EXPECT_DOUBLE_EQ(start.diameter, 5);
    EXPECT_DOUBLE_EQ(start.opacity, 0.4);
    // Just short of the end, the halo has grown from 5 to almost 15 and faded from 0.4 to almost
    // nothing, so it vanishes before the cycle starts over.
    const auto end = PulsingDot::haloAt(5, 0.999);
    EXPECT_NEAR(end.diameter, 15, 0.02);
    EXPECT_NEAR(end.opacity, 0, 0.001);
}

}  // namespace
}  // namespace tamsel
