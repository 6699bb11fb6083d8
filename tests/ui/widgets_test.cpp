// The shared widgets in an offscreen window: frame clock, notices, copying a track, the navigation
// bar, bottom sheets and the page stack.
#include "platform/clipboard.h"
#include "platform/virtual_time.h"
#include "ui/bottom_sheet.h"
#include "ui/copy_track.h"
#include "ui/effects.h"
#include "ui/frame_clock.h"
#include "ui/glass_nav_bar.h"
#include "ui/notices.h"
#include "ui/page_stack.h"
#include "ui/per_window.h"
#include "ui/pulse_layer.h"
#include "ui/theme.h"
#include "ui/window_timing.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>

namespace tamsel {
namespace {

// A shown window whose widgets run on virtual time: animations and time-outs move only as a test
// lets the time run.
class WindowTest : public ::testing::Test {
protected:
    WindowTest() {
        setWindowTiming(&window, {time.get(), time});
        window.resize(800, 600);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void run(Millis span) { runFor(*time, span); }
    bool runUntil(const std::function<bool()> &cond, Millis watchdog = Millis(3000)) {
        return tamsel::runUntil(*time, cond, watchdog);
    }

    std::shared_ptr<VirtualTime> time = VirtualTime::create();
    QWidget window;
};

TEST(Theme, EmbeddedFontsAreRegistered) {
    EXPECT_TRUE(loadFonts());
    const QStringList families = QFontDatabase::families();
    EXPECT_TRUE(families.contains(QStringLiteral("Inter"))) << families.join(',').toStdString();
    EXPECT_TRUE(families.contains(QStringLiteral("Material Icons")));
    EXPECT_TRUE(families.contains(QStringLiteral("Noto Color Emoji")));
    EXPECT_EQ(QFontInfo(textFont(13, 800)).family(), QStringLiteral("Inter"));
    EXPECT_EQ(textFont(11.5, 600).pixelSize(), 12);
    EXPECT_EQ(withOpacity(palette::violet, 0.2).alpha(), 51);
    EXPECT_EQ(withOpacity(palette::violet, 0.2).rgb() & 0xFFFFFF, 0x6C63FFu);
}

TEST_F(WindowTest, FrameClockRunsOnlyWhileSomethingAnimatesInASeenWindow) {
    auto *area = new QWidget(&window);
    int frames = 0;
    auto *ticker = new FrameTicker(
        area, [&](auto) { ++frames; }, 60);
    ticker->start();
    EXPECT_FALSE(ticker->isTicking());  // owner not shown yet
    area->show();
    ASSERT_TRUE(runUntil([&] { return frames > 2; }));
    FrameClock *clock = FrameClock::of(area);
    EXPECT_TRUE(clock->isRunning());

    area->hide();
    EXPECT_FALSE(clock->isRunning());
    area->show();
    EXPECT_TRUE(clock->isRunning());

    window.showMinimized();
    ASSERT_TRUE(runUntil([&] { return !clock->isRunning(); }));
    const int atMinimise = frames;
    run(Millis(100));
    EXPECT_EQ(frames, atMinimise);
    window.showNormal();
    ASSERT_TRUE(runUntil([&] { return clock->isRunning(); }));

    window.hide();
    ASSERT_TRUE(runUntil([&] { return !clock->isRunning(); }));
    window.show();
    ticker->stop();
    EXPECT_FALSE(clock->isRunning());
}

TEST(Effects, ACopyInRowBandsIsThePlainCopy) {
    // A translucent picture with a different colour in every pixel, copied onto an opaque ground.
    struct Case {
        const char *why;
        qreal dpr;
        QRect target;
        QPointF source;
    };
    const Case cases[] = {
        {"taller than a band, at the top", 1, QRect(0, 0, 300, 250), QPointF(0, 0)},
        {"from inside the picture to an offset", 1, QRect(17, 9, 120, 131), QPointF(40, 61)},
        {"exactly one band", 1, QRect(0, 0, 50, 64), QPointF(3, 5)},
        {"device pixel ratio 2", 2, QRect(4, 6, 100, 90), QPointF(10, 20)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QImage picture(QSize(320, 320) * c.dpr, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qPremultiply(qRgba(x * 7 % 256, y * 5 % 256, (x ^ y) % 256, (x + y) % 256)));
        picture.setDevicePixelRatio(c.dpr);
        const auto onGround = [&](const std::function<void(QPainter &)> &copy) {
            QImage out(QSize(320, 300) * c.dpr, QImage::Format_RGB32);
            out.setDevicePixelRatio(c.dpr);
            out.fill(QColor(0x1a, 0x10, 0x33));
            QPainter p(&out);
            copy(p);
            return out;
        };
        const QRectF from(c.source, QSizeF(c.target.size()) * c.dpr);
        const QImage plainImage = onGround([&](QPainter &p) { p.drawImage(c.target, picture, from); });
        const QImage bandedImage = onGround([&](QPainter &p) { blitInRowBands(p, c.target, picture, c.source); });
        EXPECT_EQ(bandedImage, plainImage);
        const QPixmap pixmap = QPixmap::fromImage(picture);
        const QImage plainPixmap = onGround([&](QPainter &p) { p.drawPixmap(c.target, pixmap, from); });
        const QImage bandedPixmap = onGround([&](QPainter &p) { blitInRowBands(p, c.target, pixmap, c.source); });
        EXPECT_EQ(bandedPixmap, plainPixmap);
    }
}

// Kept pictures are the same as made ones, a look asked for again is not made again (the same
// pixels are shared), and the least recently used go first once the budget is spent.
TEST(Effects, ShadowPicturesKeepTheRecentLooksWithinTheirBudget) {
    const QSizeF shape(60, 60);
    const auto look = [&](QRgb colour, qreal blur) { return shadowPicture(shape, 12, QColor(colour), blur, 2); };
    const qsizetype one = look(0xff8040c0, 10).sizeInBytes();
    ShadowPictures cache(3 * one);

    const QImage first = cache.get(shape, 12, QColor(0xff8040c0), 10.2, 2);
    EXPECT_EQ(first, look(0xff8040c0, 10)) << "the blur is rounded to whole pixels";
    EXPECT_EQ(cache.get(shape, 12, QColor(0xff8040c0), 9.8, 2).constBits(), first.constBits()) << "kept, not made";
    const QImage green = cache.get(shape, 12, QColor(0xff20a060), 10, 2);
    const QImage white = cache.get(shape, 12, QColor(0xffe0e0e0), 10, 2);
    EXPECT_EQ(cache.count(), 3);
    EXPECT_EQ(cache.bytes(), 3 * one);

    cache.get(shape, 12, QColor(0xff8040c0), 10, 2);  // used again: now the most recent
    cache.get(shape, 12, QColor(0xff000000), 10, 2);  // over the budget: the least recent goes
    EXPECT_EQ(cache.count(), 3);
    EXPECT_EQ(cache.bytes(), 3 * one);
    EXPECT_EQ(cache.get(shape, 12, QColor(0xffe0e0e0), 10, 2).constBits(), white.constBits());
    EXPECT_EQ(cache.get(shape, 12, QColor(0xff8040c0), 10, 2).constBits(), first.constBits());
    const QImage greenAgain = cache.get(shape, 12, QColor(0xff20a060), 10, 2);
    EXPECT_NE(greenAgain.constBits(), green.constBits()) << "the least recently used was dropped";
    EXPECT_EQ(greenAgain, green);

    ShadowPictures tiny(1);
    EXPECT_EQ(tiny.get(shape, 12, QColor(0xff8040c0), 10, 2), look(0xff8040c0, 10)) << "one over the budget is kept";
    EXPECT_EQ(tiny.count(), 1);
}

TEST_F(WindowTest, NoFramesForAnAnimationNothingOfWhichCanBeSeen) {
    // A page with a pulsing dot in a scrolling list, and an opaque cover that a sheet would be.
    auto *page = new QWidget(&window);
    page->setGeometry(0, 0, 800, 600);
    auto *list = new QScrollArea(page);
    list->setGeometry(0, 0, 400, 300);
    auto *content = new QWidget;
    content->resize(380, 2000);
    auto *dot = new PulsingDot(Qt::green, 6, content);
    dot->move(20, 20);
    list->setWidget(content);
    auto *cover = new QWidget(&window);
    cover->setAttribute(Qt::WA_OpaquePaintEvent);
    cover->setGeometry(0, 0, 800, 600);
    cover->hide();
    page->show();
    const auto framesOver = [&](int ms) {
        const double t0 = dot->t();
        int changes = 0;
        double last = t0;
        for (int passed = 0; passed < ms; passed += 20) {
            run(Millis(20));
            if (dot->t() != last) ++changes, last = dot->t();
        }
        return changes;
    };
    struct Case {
        const char *why;
        std::function<void()> arrange;
        bool animates;
    };
    const Case cases[] = {
        {"in view", [] {}, true},
        {"scrolled out of its list", [&] { list->verticalScrollBar()->setValue(1000); }, false},
        {"back in view", [&] { list->verticalScrollBar()->setValue(0); }, true},
        {"an opaque sheet lies over the page",
         [&] {
             cover->show();
             cover->raise();
         },
         false},
        {"the sheet went away", [&] { cover->hide(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        c.arrange();
        run(Millis(50));
        if (c.animates)
            EXPECT_GT(framesOver(400), 2);
        else
            EXPECT_EQ(framesOver(400), 0);
    }
}

TEST_F(WindowTest, APaintCacheDrawsOnceUntilInvalidatedAndLooksAsPaintedDirectly) {
    // Translucent shapes and text over a coloured ground, painted directly and through the cache.
    const auto look = [](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withOpacity(palette::violet, 0.4), 1));
        p.setBrush(withOpacity(palette::pink, 0.18));
        p.drawRoundedRect(QRectF(10.5, 10.5, 180, 150), 20, 20);
        p.setFont(textFont(13, 800));
        p.setPen(withOpacity(palette::white, 0.7));
        p.drawText(QRectF(20, 20, 160, 40), Qt::AlignCenter, QStringLiteral("Gerade live"));
    };
    class Painted : public QWidget {
    public:
        std::function<void(QPainter &)> look;
        PaintCache *cache = nullptr;
        int looks = 0;

    protected:
        void paintEvent(QPaintEvent *event) override {
            if (!cache) {
                QPainter p(this);
                look(p);
                return;
            }
            cache->paint(this, event->region(), [this](QPainter &p) {
                ++looks;
                look(p);
            });
        }
    };
    auto *ground = new QWidget(&window);
    ground->setGeometry(0, 0, 400, 180);
    ground->setAutoFillBackground(true);
    QPalette pal = ground->palette();
    pal.setColor(QPalette::Window, QColor(0x1a, 0x10, 0x33));
    ground->setPalette(pal);
    PaintCache cache;
    auto *direct = new Painted;
    direct->setParent(ground);
    direct->look = look;
    direct->setGeometry(0, 0, 200, 170);
    auto *cached = new Painted;
    cached->setParent(ground);
    cached->look = look;
    cached->cache = &cache;
    cached->setGeometry(200, 0, 200, 170);
    ground->show();
    const QImage shot = ground->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Shapes: the rounding of translucent colours, no more. Text: a picture has no opaque ground,
    // so glyph edges are blended without the screen's gamma; a few edge pixels differ, the ink does not.
    const QRect text(20, 20, 160, 40);
    int worstShape = 0, worstText = 0;
    qint64 inkDirect = 0, inkCached = 0;
    for (int y = 0; y < 170; ++y) {
        for (int x = 0; x < 200; ++x) {
            const QRgb a = shot.pixel(x, y), b = shot.pixel(200 + x, y);
            const int d =
                std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            if (text.contains(x, y)) {
                worstText = std::max(worstText, d);
                inkDirect += qGray(a);
                inkCached += qGray(b);
            } else {
                worstShape = std::max(worstShape, d);
            }
        }
    }
    EXPECT_LE(worstShape, 2);
    EXPECT_LE(worstText, 40);
    EXPECT_LE(std::abs(inkDirect - inkCached), inkDirect / 100);

    // The look runs once per band of 64 rows when the picture is drawn, and not at all otherwise.
    const int bands = (170 + 63) / 64;
    const int looksBefore = cached->looks;
    cached->repaint();
    cached->repaint(QRect(5, 5, 20, 20));
    EXPECT_EQ(cached->looks, looksBefore);
    cache.invalidate();
    cached->repaint();
    EXPECT_EQ(cached->looks, looksBefore + bands);
    cached->resize(180, 170);
    cached->repaint();
    EXPECT_EQ(cached->looks, looksBefore + 2 * bands);
}

// Runs the posted events (repaints, and the repaints those ask for) until none is left.
void settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

TEST_F(WindowTest, OwnFramesPaintNothingBeneathAndNeverShowAStaleBackdrop) {
    // A translucent card over a coloured ground, and on the card a spot that animates by itself.
    class Card : public QWidget {
    public:
        QColor fill = QColor(200, 40, 90, 120);
        int paints = 0;

    protected:
        void paintEvent(QPaintEvent *) override {
            ++paints;
            QPainter(this).fillRect(rect(), fill);
        }
    };
    class Spot : public QWidget {
    public:
        explicit Spot(QWidget *parent) : QWidget(parent), frames(new OwnFrames(this)) { resize(16, 16); }
        OwnFrames *frames;

    protected:
        void paintEvent(QPaintEvent *event) override {
            QPainter p(this);
            frames->paintBackdrop(p, *event);
            p.fillRect(QRect(6, 6, 4, 4), Qt::white);  // its own ink; the margin shows what lies beneath
        }
    };
    auto *ground = new QWidget(&window);
    ground->setGeometry(0, 0, 300, 200);
    ground->setAutoFillBackground(true);
    QPalette pal = ground->palette();
    pal.setColor(QPalette::Window, QColor(20, 30, 80));
    ground->setPalette(pal);
    auto *card = new Card;
    card->setParent(ground);
    card->setGeometry(40, 40, 200, 120);
    auto *spot = new Spot(card);
    spot->move(30, 30);
    ground->show();
    settle();
    ASSERT_TRUE(spot->frames->hasCopy());

    // The spot's margin must show what the card beside it shows, whether on screen or grabbed.
    const auto marginMatches = [&](const QImage &shot) {
        const QPoint corner = spot->mapTo(&window, QPoint(1, 1));
        const QRgb margin = shot.pixel(corner), beside = shot.pixel(corner - QPoint(4, 0));
        EXPECT_EQ(QColor(margin), QColor(beside));
        EXPECT_NE(QColor(margin), QColor(pal.color(QPalette::Window)));
    };
    const auto screen = [&] { return window.screen()->grabWindow(window.winId()).toImage(); };
    struct Case {
        const char *why;
        std::function<void()> act;
        bool cardPaints;
    };
    const Case cases[] = {
        {"a frame of the spot's own", [&] { spot->frames->update(); }, false},
        {"the card changes in the same pass as a frame",
         [&] {
             card->fill = QColor(40, 200, 90, 120);
             card->update();
             spot->frames->update();
         },
         true},
        {"the card changes between frames",
         [&] {
             card->fill = QColor(240, 200, 20, 160);
             card->update();
         },
         true},
        {"the spot moved",
         [&] {
             spot->move(80, 50);
             spot->frames->update();
         },
         true},
        // The grab paints the card again, which cannot be told from a change: one ordinary repaint.
        {"a grab while a frame of its own is pending",
         [&] {
             spot->frames->update();
             marginMatches(window.grab().toImage());
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const int before = card->paints;
        c.act();
        settle();
        EXPECT_EQ(card->paints > before, c.cardPaints);
        marginMatches(screen());
        // And the next frame of its own paints the spot alone again.
        const int after = card->paints;
        spot->frames->update();
        settle();
        EXPECT_EQ(card->paints, after);
        marginMatches(screen());
    }
}

TEST_F(WindowTest, TheNavBarsGlassLooksTheSameOverTheScreenAsOverThePagePaintedAgain) {
    // A page of wide coloured bands under the bar.
    class Bands : public QWidget {
    protected:
        void paintEvent(QPaintEvent *) override {
            QPainter p(this);
            const QColor colours[] = {QColor(230, 40, 60), QColor(30, 60, 220), QColor(40, 200, 90)};
            for (int x = 0, i = 0; x < width(); x += 120, ++i) p.fillRect(x, 0, 120, height(), colours[i % 3]);
        }
    };
    auto *page = new Bands;
    page->setParent(&window);
    page->setGeometry(0, 0, 800, 600);
    auto *bar = new GlassNavBar(
        {{icons::radio, QStringLiteral("Radio")}, {icons::thermostat, QStringLiteral("Wetter")}}, [](int) {}, &window);
    bar->setBackdrop(page);
    bar->setGeometry(0, 500, 800, 100);
    page->show();
    bar->show();
    settle();
    // On screen the bar blurs the window's own pixels; grabbed, it paints the page again.
    const QImage onScreen = window.screen()->grabWindow(window.winId(), 0, 500, 800, 100).toImage();
    const QImage grabbed = bar->grab().toImage();
    int worst = 0;
    for (const QPoint at : {QPoint(60, 60), QPoint(180, 90), QPoint(300, 40), QPoint(420, 95), QPoint(700, 70)}) {
        const QColor a = onScreen.pixelColor(at), b = grabbed.pixelColor(at);
        worst = std::max(
            {worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
    }
    EXPECT_LE(worst, 6);
    // The bands show through the glass: a red band's glass is redder than a blue band's.
    EXPECT_GT(onScreen.pixelColor(60, 60).red(), onScreen.pixelColor(180, 60).red() + 10);
}

TEST_F(WindowTest, TickersOfAncestorsAreServedFirstAndTheirFramesAreKnown) {
    auto *outer = new QWidget(&window);
    auto *inner = new QWidget(outer);
    outer->show();
    std::vector<bool> innerSawOuterFramed;
    // The inner ticker is made first; the outer one, fast enough to have every round, is still
    // served before it.
    auto *innerTicker = new FrameTicker(
        inner, [&](auto) { innerSawOuterFramed.push_back(FrameClock::of(inner)->framedAncestorOf(inner)); }, 30);
    auto *outerTicker = new FrameTicker(
        outer, [](auto) {}, 120);
    innerTicker->start();
    outerTicker->start();
    ASSERT_TRUE(runUntil([&] { return innerSawOuterFramed.size() > 3; }));
    EXPECT_TRUE(std::all_of(innerSawOuterFramed.begin(), innerSawOuterFramed.end(), [](bool b) { return b; }));
    EXPECT_FALSE(FrameClock::of(inner)->framedAncestorOf(inner));  // outside a round
    outerTicker->stop();
    innerSawOuterFramed.clear();
    ASSERT_TRUE(runUntil([&] { return innerSawOuterFramed.size() > 3; }));
    EXPECT_TRUE(std::none_of(innerSawOuterFramed.begin(), innerSawOuterFramed.end(), [](bool b) { return b; }));
}

TEST_F(WindowTest, TheClockWakesAtTheRateOfItsFastestTicker) {
    auto *glow = new AnimatedGlowBackground(&window);
    glow->resize(800, 600);
    glow->show();
    FrameClock *clock = FrameClock::of(glow);
    ASSERT_TRUE(runUntil([&] { return clock->isRunning(); }));
    EXPECT_EQ(clock->intervalMs(), 1000 / AnimatedGlowBackground::kFramesPerSecond);
    auto *dot = new PulsingDot(Qt::green, 5, glow);
    dot->show();
    settle();  // the dot's layer shows once it has placed the dot
    EXPECT_EQ(clock->attachedTickers(), 2);
    EXPECT_EQ(clock->intervalMs(), 1000 / dot->ticker()->maxFps());
    delete dot;
    settle();
    EXPECT_EQ(clock->intervalMs(), 1000 / AnimatedGlowBackground::kFramesPerSecond);
    ASSERT_TRUE(runUntil([&] { return glow->t() > 0; }));  // the glow moves
}

TEST_F(WindowTest, TheGlowIsSmoothAndCoversTheLayer) {
    auto *glow = new AnimatedGlowBackground(&window);
    glow->resize(800, 600);
    glow->show();
    const QImage img = glow->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(img.size(), QSize(800, 600));
    // Scaled up from a small picture without visible steps: neighbours differ by a level or two.
    int worst = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 1; x < img.width(); ++x) {
            const QRgb a = img.pixel(x - 1, y), b = img.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    }
    EXPECT_LE(worst, 2);
    // The night gradient: darker at the bottom than at the top.
    EXPECT_GT(qGray(img.pixel(5, 2)), qGray(img.pixel(5, 597)));
}

TEST_F(WindowTest, EachWindowHasOneOfEachServiceThatGoesWithIt) {
    auto *deep = new QWidget(new QWidget(&window));
    QPointer<NoticeHost> host = NoticeHost::of(deep);
    EXPECT_EQ(host, NoticeHost::of(&window));
    EXPECT_EQ(host->parentWidget(), &window);
    EXPECT_EQ(PageStack::of(deep), PageStack::of(&window));
    EXPECT_EQ(FrameClock::of(deep), perWindow<FrameClock>(&window));
    EXPECT_EQ(FrameClock::of(nullptr), nullptr);
    EXPECT_EQ(window.findChildren<NoticeHost *>().size(), 1);

    // Another window has its own; a widget that moves there finds that window's service.
    auto other = std::make_unique<QWidget>();
    QPointer<NoticeHost> otherHost = NoticeHost::of(other.get());
    EXPECT_NE(otherHost, host);
    deep->setParent(other.get());
    EXPECT_EQ(NoticeHost::of(deep), otherHost);
    other.reset();
    EXPECT_TRUE(otherHost.isNull());
    EXPECT_EQ(NoticeHost::of(&window), host);
}

TEST_F(WindowTest, NoticesQueueAndShowFourSecondsEach) {
    NoticeHost *host = NoticeHost::of(&window);
    auto *inner = new QLabel(&window);
    showNotice(inner, QStringLiteral("Erste"));
    showNotice(&window, QStringLiteral("Zweite"));
    EXPECT_EQ(host, NoticeHost::of(inner));
    EXPECT_EQ(host->currentText(), QStringLiteral("Erste"));
    EXPECT_EQ(host->queued(), 1);
    EXPECT_TRUE(host->isVisible());
    EXPECT_EQ(host->geometry().bottom(), window.height() - host->bottomMargin() - 1);

    time->advance(Millis(3999));
    EXPECT_EQ(host->currentText(), QStringLiteral("Erste"));
    time->advance(Millis(1));
    EXPECT_EQ(host->currentText(), QStringLiteral("Zweite"));
    time->advance(Millis(4000));
    EXPECT_EQ(host->currentText(), QString());
    EXPECT_FALSE(host->isVisible());

    showNotice(nullptr, QStringLiteral("ignored"));
    showNotice(&window, QStringLiteral("Dritte"));
    EXPECT_EQ(host->currentText(), QStringLiteral("Dritte"));
}

// Every fill a notice of the app has: the text reads at 4.5:1 or more, dark on the light ones.
TEST_F(WindowTest, NoticeTextReadsOnEveryFill) {
    struct Case {
        const char *why;
        NoticeStyle style;
        bool darkText;
    };
    auto fill = [](QRgb rgb) { return NoticeStyle{QColor::fromRgba(rgb), 10, QColor(Qt::transparent)}; };
    const Case cases[] = {
        {"the default notice", defaultNoticeStyle(), false},
        {"a copied track", successNoticeStyle(), true},
        {"a request sent, a link loaded", fill(0xFF00E676), true},
        {"a connection failed", fill(0xFFF44336), true},
        {"a link refused", fill(0xFFF57C00), true},
        {"the server refused", fill(0xFFD32F2F), false},
    };
    NoticeHost *host = NoticeHost::of(&window);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        showNotice(&window, QString::fromUtf8(c.why), c.style);
        ASSERT_EQ(host->currentText(), QString::fromUtf8(c.why));
        EXPECT_GE(contrastRatio(host->textColour(), c.style.background), 4.5);
        EXPECT_EQ(host->textColour().lightness() < 128, c.darkText);
        time->advance(NoticeHost::kDuration);
    }
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21, 1e-9);
}

// A notice moves above a player bar it would cover, and back down once the bar is hidden.
TEST_F(WindowTest, ANoticeKeepsClearOfThePlayerBar) {
    NoticeHost *host = NoticeHost::of(&window);
    host->setBottomMargin(90);
    auto *bar = new QWidget(&window);
    bar->setGeometry(20, window.height() - 90 - 100, window.width() - 40, 110);
    bar->show();
    host->keepClearOf(bar);
    host->keepClearOf(bar);
    showNotice(&window, QStringLiteral("Song-Request gesendet!"));
    EXPECT_FALSE(host->geometry().intersects(bar->geometry()));
    EXPECT_LT(host->geometry().bottom(), bar->geometry().top());
    bar->move(20, 10);  // the bar elsewhere: the notice goes back to its place
    EXPECT_EQ(host->geometry().bottom(), window.height() - 90 - 1);
    bar->move(20, window.height() - 150);
    EXPECT_FALSE(host->geometry().intersects(bar->geometry()));
    bar->hide();
    EXPECT_EQ(host->geometry().bottom(), window.height() - 90 - 1);
    delete bar;
    showNotice(&window, QStringLiteral("Zweite"));
    time->advance(NoticeHost::kDuration);
    EXPECT_EQ(host->geometry().bottom(), window.height() - 90 - 1);
}

TEST_F(WindowTest, CopyTrackConfirmsOnlyWhileTheScreenIsShown) {
    FakeClipboard clipboard;
    auto *screen = new QWidget(&window);
    screen->show();
    copyTrack(screen, QStringLiteral("Queen – Bohemian Rhapsody"), clipboard);
    EXPECT_EQ(clipboard.text(), QStringLiteral("Queen – Bohemian Rhapsody"));
    EXPECT_EQ(NoticeHost::of(&window)->currentText(), kTrackCopiedText);
    time->advance(Millis(4000));

    screen->hide();
    copyTrack(screen, QStringLiteral("B"), clipboard);
    EXPECT_EQ(clipboard.text(), QStringLiteral("B"));
    EXPECT_EQ(NoticeHost::of(&window)->currentText(), QString());
}

TEST_F(WindowTest, NavBarReportsTapsAndAnimatesTheHighlight) {
    std::vector<int> taps;
    auto *bar = new GlassNavBar(
        {{icons::radio, QStringLiteral("Radio")},
         {icons::queueMusic, QStringLiteral("Requests")},
         {icons::thermostat, QStringLiteral("Wetter")}},
        [&](int i) { taps.push_back(i); }, &window);
    bar->setGeometry(0, 520, 800, 80);
    bar->show();
    EXPECT_EQ(bar->itemButton(2)->accessibleName(), QStringLiteral("Wetter"));
    EXPECT_EQ(bar->itemButton(1)->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    QTest::mouseClick(bar->itemButton(2), Qt::LeftButton);
    bar->itemButton(1)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bar->itemButton(1), Qt::Key_Space);
    EXPECT_EQ(taps, (std::vector<int>{2, 1}));
    EXPECT_EQ(bar->selectedIndex(), 0);  // the owner decides

    bar->setSelectedIndex(2);
    EXPECT_DOUBLE_EQ(bar->highlightOf(0), 1);
    EXPECT_DOUBLE_EQ(bar->highlightOf(2), 0);
    ASSERT_TRUE(runUntil([&] { return bar->highlightOf(2) == 1; }, Millis(2000)));
    EXPECT_DOUBLE_EQ(bar->highlightOf(0), 0);
}

TEST_F(WindowTest, BottomSheetSitsOnTheContentAndClosesOnTheBackdrop) {
    auto *content = new QWidget;
    content->setFixedHeight(200);
    BottomSheet *sheet = BottomSheet::open(&window, content);
    QSignalSpy closed(sheet, &BottomSheet::closed);
    ASSERT_TRUE(runUntil([&] { return sheet->progress() == 1; }));
    EXPECT_EQ(sheet->geometry(), window.rect());
    EXPECT_EQ(content->geometry(), QRect(0, 400, 800, 200));
    EXPECT_EQ(BottomSheet::containing(content), sheet);

    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(400, 450));  // on the content: stays
    EXPECT_FALSE(sheet->isClosing());
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(400, 100));  // on the dimmed part
    EXPECT_TRUE(sheet->isClosing());
    ASSERT_TRUE(runUntil([&] { return closed.count() == 1; }));
}

TEST_F(WindowTest, ABottomSheetOpensOnItsFirstControlAndGivesTheFocusBack) {
    QApplication::setActiveWindow(&window);
    auto *before = new QPushButton(QStringLiteral("Vorher"), &window);
    before->show();
    before->setFocus(Qt::TabFocusReason);
    // The content is a container, as a sheet's scrolling frame is; its disabled first button is
    // skipped, and the focus lands where a screen reader can name it.
    auto *content = new QWidget;
    content->setFixedHeight(200);
    auto *off = new QPushButton(QStringLiteral("Aus"), content);
    off->setEnabled(false);
    auto *first = new QPushButton(QStringLiteral("Erster"), content);
    BottomSheet *sheet = BottomSheet::open(&window, content);
    QSignalSpy closed(sheet, &BottomSheet::closed);
    EXPECT_EQ(QApplication::focusWidget(), first);

    sheet->dismiss();
    ASSERT_TRUE(runUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(QApplication::focusWidget(), before);
}

// Counts its paints; red, so the dimmed picture of it can be checked.
class PaintCounter : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::red);
    }
};

TEST_F(WindowTest, WhatLiesBeneathAnOpenSheetIsAStillDimmedPicture) {
    auto *beneath = new PaintCounter(&window);
    beneath->setGeometry(window.rect());
    beneath->show();
    auto *content = new QWidget;
    content->setFixedHeight(200);
    BottomSheet *sheet = BottomSheet::open(&window, content);
    ASSERT_TRUE(runUntil([&] { return sheet->progress() == 1; }));
    QApplication::processEvents();
    const int before = beneath->paints;
    beneath->update();  // an animation beneath the sheet asks to repaint
    QApplication::processEvents();
    EXPECT_EQ(beneath->paints, before);
    const QColor dimmed = window.grab().toImage().pixelColor(400, 100);
    EXPECT_GT(dimmed.red(), 60);  // the picture of the red widget, darkened by the backdrop
    EXPECT_LT(dimmed.red(), 140);
    EXPECT_EQ(dimmed.green(), 0);
}

// What shows behind an open sheet follows what happens beneath it, though the widgets there are
// hidden while the sheet covers them: a page closing over the sheet, or the time passing, shows
// the window as it is now (a station tuned meanwhile), children included.
TEST_F(WindowTest, TheBackdropOfASheetFollowsTheWindowBeneath) {
    struct Case {
        const char *why;
        std::function<void(BottomSheet *)> after;
    };
    const Case cases[] = {
        {"a page over the sheet closes",
         [&](BottomSheet *) {
             auto *page = new QWidget;
             PageStack *stack = PageStack::of(&window);
             stack->push(fancyRoute(page));
             ASSERT_TRUE(runUntil([&] { return page->isVisible() && !stack->isAnimating(); }));
             stack->pop();
             ASSERT_TRUE(runUntil([&] { return stack->depth() == 0; }));
         }},
        {"a second passes", [&](BottomSheet *) { run(Millis(1300)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        auto *beneath = new QWidget(&window);
        beneath->setGeometry(window.rect());
        auto *label = new QLabel(beneath);
        label->setAutoFillBackground(true);
        label->setPalette(QPalette(Qt::red));
        label->setGeometry(0, 0, 800, 200);
        beneath->show();
        auto *content = new QWidget;
        content->setFixedHeight(200);
        BottomSheet *sheet = BottomSheet::open(&window, content);
        ASSERT_TRUE(runUntil([&] { return sheet->progress() == 1; }));
        EXPECT_FALSE(label->isVisible());
        const auto backdrop = [&] { return window.grab().toImage().pixelColor(400, 100); };
        EXPECT_GT(backdrop().red(), 60);

        label->setPalette(QPalette(Qt::blue));  // meanwhile, beneath
        c.after(sheet);
        EXPECT_GT(backdrop().blue(), 60);
        EXPECT_EQ(backdrop().red(), 0);

        const QPointer<BottomSheet> gone = sheet;
        sheet->dismiss();
        ASSERT_TRUE(runUntil([&] { return !gone; }));
        EXPECT_TRUE(label->isVisible());
        delete beneath;
    }
}

TEST_F(WindowTest, PageStackOpensSlowerThanItClosesAndHandsBackTheResult) {
    const Route route = fancyRoute(new QWidget);
    EXPECT_EQ(route.openDuration.count(), 380);
    EXPECT_EQ(route.closeDuration.count(), 280);
    delete route.page;
    EXPECT_DOUBLE_EQ(fancyFrameAt(0).opacity, 0);
    EXPECT_DOUBLE_EQ(fancyFrameAt(0).offsetFraction, 0.06);
    EXPECT_DOUBLE_EQ(fancyFrameAt(1).opacity, 1);
    EXPECT_DOUBLE_EQ(fancyFrameAt(1).offsetFraction, 0);
    EXPECT_NEAR(fancyFrameAt(0.5).offsetFraction, 0.06 * 0.125, 1e-12);

    auto *page = new QWidget;
    auto *button = new QLabel(QStringLiteral("x"), page);
    QVariant result;
    bool closed = false;
    PageStack *stack = PageStack::of(&window);
    stack->push(fancyRoute(page), [&](QVariant r) {
        result = r;
        closed = true;
    });
    EXPECT_EQ(stack->depth(), 1);
    ASSERT_TRUE(runUntil([&] { return page->isVisible(); }));
    EXPECT_EQ(page->geometry(), window.rect());
    EXPECT_TRUE(PageStack::popPage(button, 42));
    ASSERT_TRUE(runUntil([&] { return closed; }));
    EXPECT_EQ(result.toInt(), 42);
    EXPECT_EQ(stack->depth(), 0);
    EXPECT_FALSE(stack->isVisible());
}

// An open page holds the focus: Tab walks only its controls, what lies beneath (the content and a
// sheet over it) is hidden from the keyboard and from assistive technology, Escape closes the page
// wherever on it the focus is, and the window comes back as it was.
TEST_F(WindowTest, AnOpenPageKeepsTheFocusAndHidesWhatItCovers) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *content = new QWidget(&window);
    content->setGeometry(window.rect());
    auto *refresh = new QPushButton(QStringLiteral("Aktualisieren"), content);
    auto *pause = new QPushButton(QStringLiteral("Pause"), content);
    auto *sheet = new QWidget(&window);
    sheet->setGeometry(0, 300, 800, 300);
    auto *volume = new QPushButton(QStringLiteral("Lautstärke"), sheet);
    content->show();
    sheet->show();
    showNotice(&window, QStringLiteral("Hinweis"));
    volume->setFocus(Qt::TabFocusReason);

    auto *page = new QWidget;
    auto *back = new QPushButton(QStringLiteral("Zurück"), page);
    auto *dial = new QPushButton(QStringLiteral("Frequenz"), page);
    dial->move(0, 60);
    bool closed = false;
    PageStack *stack = PageStack::of(&window);
    stack->push(fancyRoute(page), [&](const QVariant &) { closed = true; });
    ASSERT_TRUE(runUntil([&] { return page->isVisible() && !stack->isAnimating(); }));

    for (QPushButton *covered : {refresh, pause, volume}) {
        SCOPED_TRACE(covered->text().toStdString());
        EXPECT_FALSE(covered->isVisible());
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(covered)->state().invisible);
    }
    EXPECT_TRUE(NoticeHost::of(&window)->isVisible());
    back->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), i % 3 == 2 ? Qt::Key_Backtab : Qt::Key_Tab);
        ASSERT_TRUE(page->isAncestorOf(QApplication::focusWidget()))
            << "Tab " << i << " reached " << QApplication::focusWidget()->metaObject()->className();
    }

    dial->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dial, Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return closed; }));
    EXPECT_TRUE(refresh->isVisible());
    EXPECT_TRUE(volume->isVisible());
}

}  // namespace
}  // namespace tamsel
