// The request list of a busy evening: a body of 1000 records read into the list, and the list
// section laid out for a 660 px column (heading and the 50 cards shown, messages wrapped), as the
// tab does when a load ends; also the card widgets placed and a body of several megabytes read.
// Run a Release build: build/bench/requests/request_list_bench
#include "requests/request_list.h"
#include "requests/request_widgets.h"

#include <QApplication>
#include <QString>

#include <benchmark/benchmark.h>

namespace tamsel {
namespace {

constexpr int kWidth = 660;

// Records as the API server sends them, with some wrong-typed and missing values mixed in.
QString requestsBody(int count, int messageLength) {
    static const char *statuses[] = {"pending", "approved", "denied", "played", "Approved"};
    QString body = QStringLiteral("[");
    for (int i = 0; i < count; ++i) {
        if (i) body += u',';
        const QString message =
            i % 3 == 0
                ? QStringLiteral("null")
                : u'"' + QStringLiteral("Grüße an das Studio 🎶 ").repeated(messageLength / 24 + 1).left(messageLength) +
                      u'"';
        body += QStringLiteral(R"({"id":%1,"artist":"Künstler %1","title":%2,"requester":"Hörer %1",)"
                               R"("message":%3,"spotifyUrl":null,"status":"%4",)"
                               R"("createdAt":"2026-12-15T2%5:1%6:00+01:00","updatedAt":"2026-12-15T20:00:00Z"})")
                    .arg(i)
                    .arg(i % 11 == 0 ? QStringLiteral("42") : QStringLiteral("\"Titel %1\"").arg(i))
                    .arg(message)
                    .arg(QString::fromLatin1(statuses[i % 5]))
                    .arg(i % 4)
                    .arg(i % 6);
    }
    body += u']';
    return body;
}

void BM_ReadAndLayOut1000(benchmark::State &state) {
    const QString body = requestsBody(1000, 120);
    for (auto _ : state) {
        auto parsed = parseRequests(body);
        const RequestListLayout layout = layoutRequestList(false, parsed.value, kWidth);
        benchmark::DoNotOptimize(layout.height);
    }
    state.counters["body_kB"] = static_cast<double>(body.toUtf8().size()) / 1024;
}
BENCHMARK(BM_ReadAndLayOut1000)->Unit(benchmark::kMillisecond);

// What the tab does with the widgets after a load: the cards made or updated, then placed.
void BM_ListWidgets1000(benchmark::State &state) {
    const auto parsed = parseRequests(requestsBody(1000, 120));
    std::vector<SongRequest> other = parsed.value;
    other.front().status = QStringLiteral("played");
    RequestListView view(systemClock());
    bool flip = false;
    for (auto _ : state) {
        view.setState(false, (flip = !flip) ? parsed.value : other);
        benchmark::DoNotOptimize(view.relayout(kWidth));
    }
}
BENCHMARK(BM_ListWidgets1000)->Unit(benchmark::kMillisecond);

// A body of several megabytes, read: 1000 records with messages of 3000 characters.
void BM_ReadSeveralMegabytes(benchmark::State &state) {
    const QString body = requestsBody(1000, 3000);
    for (auto _ : state) {
        auto parsed = parseRequests(body);
        benchmark::DoNotOptimize(parsed.value.size());
    }
    state.counters["body_MB"] = static_cast<double>(body.toUtf8().size()) / (1024 * 1024);
}
BENCHMARK(BM_ReadSeveralMegabytes)->Unit(benchmark::kMillisecond);

// The list section laid out for records whose messages have the given length (the API server takes
// at most 500 characters; a misbehaving one may send more).
void BM_LayOutMessages(benchmark::State &state) {
    const auto parsed = parseRequests(requestsBody(1000, static_cast<int>(state.range(0))));
    for (auto _ : state) {
        const RequestListLayout layout = layoutRequestList(false, parsed.value, kWidth);
        benchmark::DoNotOptimize(layout.height);
    }
}
BENCHMARK(BM_LayOutMessages)->Arg(120)->Arg(500)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tamsel

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);  // fonts and text layout
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
