// weather_bench state NAME [--png FILE] [--runs N] [--window WxH]
//   Opens NAME's screen N times (default 10) at 1280 x 720 and reports, per opening, the time from
//   creating the screen to its city dots drawn (all requests answered, the map painted once).
// weather_bench germany [--png FILE] [--select NAME] [--runs N] [--window WxH]
//   Loads the Germany map at 1280 x 720, then repaints it N times (default 300) with a new
//   selection each time, with the cached dot pattern and borders and without them.
// The API server is TAMSEL_API_BASE (the local network). Figures go to standard output.
#include "live/settings.h"
#include "platform/http_client.h"
#include "weather/bundesland_detail_screen.h"
#include "weather/weather_map_screen.h"
#include "weather/weather_widgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tamsel;

namespace {

// Polls done between batches of event handling, since the network answers and paints it waits for
// are delivered by this same thread's event loop. It returns nothing, so running out of time looks
// like success; a caller that cares must check the state itself, as the Germany branch does with
// its city list.
void waitUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Takes its own copy of the times because it sorts them. With an even count the median is the
// upper of the two middle values: for 10 runs ms[5], the sixth smallest. No runs print nothing.
void report(const char *what, std::vector<double> ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    std::printf("%s: median %.2f ms, min %.2f ms, max %.2f ms (%zu runs)\n", what, ms[ms.size() / 2], ms.front(),
                ms.back(), ms.size());
}

// The argument after the first occurrence of name; the fallback also applies when name is the last
// argument and has no value.
QString option(const QStringList &args, const QString &name, const QString &fallback = {}) {
    const auto i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: weather_bench state NAME | germany [--png FILE] [--runs N]\n");
        return 2;
    }
    auto service = std::make_shared<WeatherService>(makeHttpClient(), liveSettings());
    const QString png = option(args, QStringLiteral("--png"));
    QWidget window;
    // "1280x720" splits into 1280 and 720. value() gives an empty string for a missing part, which
    // toInt() turns into 0.
    const QStringList size = option(args, QStringLiteral("--window"), QStringLiteral("1280x720")).split(u'x');
    window.resize(size.value(0).toInt(), size.value(1).toInt());
    window.show();
    // The screens are children of this window, and repaint() does nothing on a widget that is not
    // visible.
    waitUntil([&] { return window.isVisible(); }, 2000);

    if (args[1] == QStringLiteral("state") && args.size() >= 3) {
        const auto &states = bundeslaender();
        const auto it = std::find_if(states.begin(), states.end(), [&](const auto &s) { return s.name == args[2]; });
        if (it == states.end()) return 2;
        const int runs = option(args, QStringLiteral("--runs"), QStringLiteral("10")).toInt();
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer t;
            // Started before the constructor, so building the screen counts as well as loading and
            // painting.
            t.start();
            auto *screen = new BundeslandDetailScreen(*it, service, &window);
            screen->setGeometry(window.rect());
            screen->show();
            waitUntil([&] { return !screen->model()->loading(); }, 15000);
            // Unlike update(), repaint() paints before it returns, so the drawing falls inside the
            // measured time.
            screen->repaint();
            times.push_back(t.nsecsElapsed() / 1e6);
            // The picture is taken in the last run only, after its time is stored and before the
            // screen is deleted.
            if (run == runs - 1 && !png.isEmpty()) {
                if (!screen->model()->cities().empty()) screen->model()->select(screen->model()->cities()[0]);
                QApplication::processEvents();
                window.grab().save(png);
            }
            // Otherwise the window would keep every screen as a child until exit, and they would
            // pile up over the runs.
            delete screen;
        }
        report(qPrintable(QStringLiteral("state screen %1 complete after opening").arg(args[2])), times);
        return 0;
    }
    if (args[1] == QStringLiteral("germany")) {
        auto *screen = new WeatherMapScreen(service, &window);
        screen->setGeometry(window.rect());
        screen->show();
        waitUntil([&] { return !screen->model()->loading(); }, 15000);
        QApplication::processEvents();
        WeatherMapView *map = screen->map();
        const auto &cities = screen->model()->cities();
        // Also keeps the modulo below from dividing by zero.
        if (cities.empty()) {
            std::fprintf(stderr, "no cities loaded\n");
            return 1;
        }
        const int runs = option(args, QStringLiteral("--runs"), QStringLiteral("300")).toInt();
        for (bool cached : {true, false}) {
            std::vector<double> times;
            for (int run = 0; run < runs; ++run) {
                // Wraps around the list: with 80 cities, run 80 selects the first one again.
                // Selecting and dropping the layers both happen before the timer starts, so only
                // the repaint is timed.
                screen->model()->select(cities[static_cast<std::size_t>(run) % cities.size()]);
                if (!cached) map->dropCachedLayers();
                QElapsedTimer t;
                t.start();
                map->repaint();
                times.push_back(t.nsecsElapsed() / 1e6);
            }
            report(cached ? "Germany map repaint, new selection, cached layers"
                          : "Germany map repaint, new selection, layers drawn again",
                   times);
        }
        std::printf("map frame %.0f x %.0f\n", map->frameRect().width(), map->frameRect().height());
        const QString select = option(args, QStringLiteral("--select"));
        for (const auto &c : cities) {
            if (c.name == select) screen->model()->select(c);
        }
        // Clears the selection left over from the timed runs, so the picture shows none unless one
        // was asked for.
        if (select.isEmpty()) screen->model()->select(std::nullopt);
        QApplication::processEvents();
        if (!png.isEmpty()) window.grab().save(png);
        return 0;
    }
    // An unknown command, or state without a name, ends with the same code as the usage error.
    return 2;
}
