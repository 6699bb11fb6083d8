// Cost of one status poll of a 50-station network, without the network: decoding the body text,
// reading the statuses document, recording every station's trend sample and the selected
// station's history. Run a Release build: build/bench/live/live_poll_bench
#include "live/history.h"
#include "live/live_parse.h"
#include "live/live_radio_service.h"
#include "platform/fake_http_client.h"
#include "platform/http_client.h"
#include "platform/virtual_time.h"

#include <benchmark/benchmark.h>

namespace tamsel {
namespace {

constexpr int kStations = 50;

// A statuses document as the stream server sends it; some numbers as strings, some junk metadata.
QByteArray statusesDocument(int poll) {
    Json doc = Json::object();
    for (int i = 0; i < kStations; ++i) {
        Json s = {
            {"stream_title", i % 7 == 0 ? "Stream Name" : "Tamsel FM Kanal " + std::to_string(i)},
            {"artist", i % 5 == 0 ? "Unknown" : "K\u00fcnstler " + std::to_string(i)},
            {"title", "Titel " + std::to_string((poll / 12) + i) + " \u2013 Radio Edit"},
            {"listeners", i % 3 == 0 ? Json(std::to_string(10 + i + poll % 4)) : Json(10 + i)},
            {"listeners_peak", 120 + i},
            {"bitrate", i % 2 ? Json("128") : Json(192)},
            {"samplerate", 44100},
            {"channels", 2},
            {"genre", "Pop"},
            {"server_type", "audio/mpeg"},
        };
        doc["station-" + std::to_string(i)] = i == 13 ? Json() : s;
    }
    return QByteArray::fromStdString(doc.dump());
}

void BM_PollReadAndRecord(benchmark::State &state) {
    const QByteArray body = statusesDocument(0);
    TrendMap trends;
    HistoryMap history;
    QDateTime now(QDate(2026, 12, 15), QTime(12, 0));
    IdIndex listed;
    for (int i = 0; i < kStations; ++i) listed.insert("station-" + QString::number(i), i);
    for (auto _ : state) {
        const QString text = decodeBody(body, "application/json");
        auto parsed = parseStatuses(text);
        recordTrend(trends, parsed.value, listed, now);
        for (const auto &e : parsed.value)
            if (e.id == u"station-1") recordHistory(history, e.id, e.status, now);
        benchmark::DoNotOptimize(trends);
        now = now.addSecs(15);
    }
    state.SetLabel(std::to_string(body.size()) + " bytes");
}
BENCHMARK(BM_PollReadAndRecord)->Unit(benchmark::kMicrosecond);

// The same through the service: the timer tick, the (fake, instant) request, parsing, recording and
// notifying one listener; the document changes titles every 12 polls.
void BM_ServicePoll(benchmark::State &state) {
    auto time = VirtualTime::create();
    auto http = std::make_shared<FakeHttpClient>();
    std::vector<QString> bodies;
    for (int p = 0; p < 24; ++p) bodies.push_back(decodeBody(statusesDocument(p), "application/json"));
    int poll = 0;
    http->setResponder([&](const HttpRequest &r) {
        if (r.url.path() == u"/fm/api/stations")
            return HttpResponse::answer(200, QStringLiteral(R"([{"id":"station-1","availability":"available"}])"));
        if (r.url.path() == u"/api/stream/statuses") return HttpResponse::answer(200, bodies[poll++ % bodies.size()]);
        return HttpResponse::answer(200, QStringLiteral("[]"));
    });
    MethodChannel channel{QString::fromLatin1(kPermissionsChannelName)};
    LocalPrefs prefs{channel};
    LiveRadioService service(http, *time, time, prefs, LiveSettings::defaults());
    service.setIsPlaying([] { return true; });
    int notified = 0;
    auto counting = service.addListener([&] { ++notified; });
    (void)service.start();
    for (auto _ : state) time->advance(kStatusPollPeriod);
    if (service.trendOf(QStringLiteral("station-1")).empty()) state.SkipWithError("no trend recorded");
    benchmark::DoNotOptimize(notified);
}
BENCHMARK(BM_ServicePoll)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tamsel

BENCHMARK_MAIN();
