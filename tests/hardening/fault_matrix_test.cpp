// Every endpoint the app calls, against the stand-in API with fault injection, under every kind of
// bad answer, and heavy answers (huge objects and lists, long texts, compressed bodies that do not
// decompress or decompress to far more than they were) from a server in the test: the real HTTP client and the real
// services in this process, the server in its own. For each cell the test checks what the data and the listener's
// message become, how many failure lines are logged, that the UI thread never works longer than 100 ms at a stretch,
// and that the next good answer is taken again. Each endpoint is one test (so CTest runs them side by side); each
// writes its rows of the results table to fault-matrix/<endpoint>.md under the build folder and
// prints them.
//
// The client's time-outs are shortened to kTimeout: what is tested is what a time-out does, not how
// long it takes. Every good answer must still come well within it on a loaded machine (the server
// is a sanitizer build sharing two cores with the test and whatever else runs), also the one right
// after a fault that kept the server busy: at 0.7 s the answers after the 20 MB body and the
// time-out faults missed it under a load of 15 to 18. The two faults that wait for the time-out
// (time-out, drip) are what the longer time-out costs.
#include "stand_in_network.h"

#include "live/live_radio_service.h"
#include "platform/debug_log.h"
#include "platform/virtual_time.h"
#include "requests/request_service.h"
#include "weather/city_weather.h"

#include "await_task.h"
#include "local_http_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace tamsel {
namespace {

using nlohmann::json;
using test::awaitTask;
using test::StandInNetwork;

constexpr Millis kTimeout{3000};

// ---- the faults ---------------------------------------------------------------------------------

struct FaultCase {
    const char *name;
    json arm;  // what /_test/fault gets besides path and method
};

const std::vector<FaultCase> &faultCases() {
    static const std::vector<FaultCase> cases{
        {"5xx", {{"status", 503}}},
        {"404", {{"status", 404}}},
        {"not JSON", {{"body", "notjson"}}},
        {"wrong shape", {{"body", "shape"}}},
        {"wrong types", {{"body", "types"}}},
        {"invalid UTF-8", {{"body", "utf8"}}},
        {"empty body", {{"body", "empty"}}},
        {"20 MB body", {{"body", "large"}, {"sizeBytes", 20 * 1024 * 1024}}},
        {"time-out", {{"delayMs", 2 * kTimeout.count()}}},
        {"reset mid-body", {{"body", "cut"}}},
        {"drip 1 byte/s", {{"body", "drip"}, {"dripMs", 1000}}},
    };
    return cases;
}

// ---- the UI thread's heartbeat ------------------------------------------------------------------

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A 10 ms timer on the UI thread. Between two beats it notes the wall time and the UI thread's own
// CPU time: a long wall gap with little CPU is the machine being busy elsewhere (other builds, the
// server); a long stretch of CPU is the UI thread being blocked by its own work, which is what
// must never exceed 100 ms.
class Heartbeat {
public:
    Heartbeat() {
        _timer.setInterval(10);
        QObject::connect(&_timer, &QTimer::timeout, [this] { beat(); });
    }
    void restart() {
        _maxWallMs = _maxCpuMs = 0;
        _wall.start();
        _cpu = threadCpuMs();
        _timer.start();
    }
    void stop() {
        beat();
        _timer.stop();
    }
    double maxWallMs() const { return _maxWallMs; }
    double maxCpuMs() const { return _maxCpuMs; }

private:
    void beat() {
        const double wall = static_cast<double>(_wall.nsecsElapsed()) / 1e6;
        const double cpu = threadCpuMs();
        _maxWallMs = std::max(_maxWallMs, wall);
        _maxCpuMs = std::max(_maxCpuMs, cpu - _cpu);
        _wall.start();
        _cpu = cpu;
    }
    QTimer _timer;
    QElapsedTimer _wall;
    double _cpu = 0;
    double _maxWallMs = 0;
    double _maxCpuMs = 0;
};

// ---- what one call under a fault left behind ----------------------------------------------------

struct Seen {
    QString data;     // "kept", "replaced", "empty", "no dot", "sent", "unlocked", "filled"
    QString message;  // the listener's message, or "" where nothing is shown
};

// One endpoint: how to load good data, how to make the call under a fault, and whether the data is
// the good data again.
class Probe {
public:
    virtual ~Probe() = default;
    virtual QString logContext() const = 0;
    virtual void prime() = 0;
    virtual Seen underFault() = 0;
    virtual bool recovered() = 0;
};

QString describe(const StatusMap &statuses) {
    QString out;
    for (const auto &e : statuses)
        out += e.id + u'=' +
               (e.status ? QString::number(e.status->listeners) + u'/' + e.status->display().value_or(u"-"_qs)
                         : u"none"_qs) +
               u';';
    return out;
}

QString describe(const std::vector<ShowSlot> &programme) {
    QString out;
    for (const auto &s : programme) out += s.day + u' ' + s.timeStart + u' ' + s.show + u';';
    return out;
}

QString describe(const std::vector<Station> &stations) {
    QString out;
    for (const auto &s : stations) out += s.id + u'/' + s.name + u';';
    return out;
}

// The live service, started against the stand-in; polling time is virtual (the 15 s timer never
// fires here), HTTP is real.
class LiveProbe : public Probe {
public:
    enum What { stations, statuses, schedule };
    LiveProbe(What what, const LiveSettings &settings) : _what(what), _settings(settings) {}

    QString logContext() const override {
        switch (_what) {
            case stations:
                return QStringLiteral("stations error: ");
            case statuses:
                return QStringLiteral("statuses error: ");
            case schedule:
                return QStringLiteral("schedule error: ");
        }
        return {};
    }
    void prime() override {
        // A fresh service for the station list, which is only loaded at start while it holds
        // stations; the others go on with the service they have.
        if (!_service || _what == stations) {
            _service = makeService();
            EXPECT_TRUE(awaitTask(_service->start()));
        } else {
            EXPECT_TRUE(awaitTask(_service->refresh()));
        }
        if (_good.isEmpty()) _good = current();
        EXPECT_EQ(current(), _good);
        EXPECT_FALSE(_good.isEmpty());
    }
    Seen underFault() override {
        if (_what == stations) {
            // The list is loaded once, at start: a fresh service meets the fault there. Its previous
            // data is the empty list it starts with.
            _service = makeService();
            EXPECT_TRUE(awaitTask(_service->start()));
            EXPECT_FALSE(_service->loading());
            return {_service->stations().empty() ? u"kept"_qs : u"replaced"_qs, {}};
        }
        EXPECT_TRUE(awaitTask(_service->refresh()));
        return {current() == _good ? u"kept"_qs : u"replaced"_qs, {}};
    }
    bool recovered() override {
        // refresh() loads the stations again only while the list is empty.
        EXPECT_TRUE(awaitTask(_service->refresh()));
        return current() == _good;
    }

private:
    std::unique_ptr<LiveRadioService> makeService() {
        return std::make_unique<LiveRadioService>(makeHttpClient(), *_time, _time, _prefs, _settings,
                                                  LiveTimeouts{kTimeout, kTimeout, kTimeout});
    }
    QString current() const {
        switch (_what) {
            case stations:
                return describe(_service->stations());
            case statuses:
                return describe(_service->statuses());
            case schedule:
                return describe(_service->schedule());
        }
        return {};
    }
    What _what;
    LiveSettings _settings;
    std::shared_ptr<VirtualTime> _time = VirtualTime::create();
    MethodChannel _channel{QString::fromLatin1(kPermissionsChannelName)};
    LocalPrefs _prefs{_channel};
    std::unique_ptr<LiveRadioService> _service;
    QString _good;
};

RequestTimeouts requestTimeouts() { return {kTimeout, kTimeout, kTimeout}; }

// The request list as the tab keeps it: a load that gives none leaves the list as it was.
class RequestListProbe : public Probe {
public:
    explicit RequestListProbe(const LiveSettings &settings) : _service(makeHttpClient(), settings, requestTimeouts()) {}
    QString logContext() const override { return QStringLiteral("Load requests error: "); }
    void prime() override {
        if (_good.empty()) {
            // Something to show: two requests.
            for (const char *artist : {"Lena Sommerfeld", "Stahlwerk"}) {
                RequestFields fields{QString::fromUtf8(artist), QStringLiteral("Lied"), QStringLiteral("Ana"), {}, {}};
                EXPECT_TRUE(awaitTask(_service.submit(fields)));
            }
        }
        auto loaded = awaitTask(_service.load());
        ASSERT_TRUE(loaded && *loaded);
        _good = _shown = **loaded;
        EXPECT_EQ(_good.size(), 2u);
    }
    Seen underFault() override {
        auto loaded = awaitTask(_service.load());
        if (loaded && *loaded) _shown = **loaded;
        return {_shown == _good ? u"kept"_qs : u"replaced"_qs, {}};
    }
    bool recovered() override {
        auto loaded = awaitTask(_service.load());
        if (loaded && *loaded) _shown = **loaded;
        return _shown == _good;
    }

private:
    RequestService _service;
    std::vector<SongRequest> _good;
    std::vector<SongRequest> _shown;
};

// Posting a request: the form keeps its inputs unless the answer says it was sent.
class SubmitProbe : public Probe {
public:
    explicit SubmitProbe(const LiveSettings &settings) : _service(makeHttpClient(), settings, requestTimeouts()) {}
    QString logContext() const override { return kSubmitLogContext; }
    void prime() override {}
    Seen underFault() override {
        auto result = awaitTask(_service.submit(fields()));
        if (!result) return {u"hung"_qs, {}};
        return {result->kind == SubmitResult::sent ? u"sent"_qs : u"kept"_qs, result->message.text};
    }
    bool recovered() override {
        auto result = awaitTask(_service.submit(fields()));
        return result && result->kind == SubmitResult::sent;
    }

private:
    static RequestFields fields() {
        return {QStringLiteral("Lena Sommerfeld"),
                QStringLiteral("Sonnenstrahl über Köln"),
                QStringLiteral("Ana"),
                QStringLiteral("Grüße!"),
                {}};
    }
    RequestService _service;
};

// Resolving a music link: artist and title are filled and locked only on a good answer.
class ResolveProbe : public Probe {
public:
    explicit ResolveProbe(const LiveSettings &settings) : _service(makeHttpClient(), settings, requestTimeouts()) {}
    QString logContext() const override { return kResolveLogContext; }
    void prime() override {}
    Seen underFault() override {
        auto result = awaitTask(_service.resolve(kLink));
        if (!result) return {u"hung"_qs, {}};
        return {result->kind == ResolveResult::resolved ? u"filled"_qs : u"unlocked"_qs, result->message.text};
    }
    bool recovered() override {
        auto result = awaitTask(_service.resolve(kLink));
        return result && result->kind == ResolveResult::resolved && result->artist == u"Lena Sommerfeld"_qs &&
               result->title == QStringLiteral("Sonnenstrahl über Köln");
    }

private:
    inline static const QString kLink = QStringLiteral("https://open.spotify.com/track/qehZVFlpSYQrDunn6RjYY5");
    RequestService _service;
};

QString describe(const std::vector<CityWeather> &cities) {
    QString out;
    for (const auto &c : cities) out += c.name + (c.temp ? u"+"_qs : u"-"_qs);
    return out;
}

// The Germany map: a load that gives none leaves the cities as they were.
class GermanyProbe : public Probe {
public:
    explicit GermanyProbe(const LiveSettings &settings)
        : _service(makeHttpClient(), settings, WeatherTimeouts{kTimeout, kTimeout}) {}
    QString logContext() const override { return QString::fromUtf8(kWeatherLogContext); }
    void prime() override {
        auto loaded = awaitTask(_service.fetchGermany());
        ASSERT_TRUE(loaded && *loaded);
        _good = _shown = describe(**loaded);
        EXPECT_EQ((*loaded)->size(), 23u);
    }
    Seen underFault() override {
        auto loaded = awaitTask(_service.fetchGermany());
        if (loaded && *loaded) _shown = describe(**loaded);
        return {_shown == _good ? u"kept"_qs : u"replaced"_qs, {}};
    }
    bool recovered() override { return underFault().data == u"kept" && _shown == _good; }

private:
    WeatherService _service;
    QString _good;
    QString _shown;
};

// A state's detail map: each city's answer decides its dot alone.
class CityProbe : public Probe {
public:
    explicit CityProbe(const LiveSettings &settings)
        : _service(makeHttpClient(), settings, WeatherTimeouts{kTimeout, kTimeout}) {}
    QString logContext() const override { return QString::fromUtf8(kWeatherLogContext); }
    void prime() override {}
    Seen underFault() override {
        auto city = awaitTask(_service.fetchCityWeather(kCity));
        if (!city) return {u"hung"_qs, {}};
        return {city->temp ? u"dot"_qs : u"no dot"_qs, {}};
    }
    bool recovered() override { return underFault().data == u"dot"; }

private:
    inline static const StateCity kCity{QStringLiteral("Frankfurt (Oder)"), 52.34, 14.55};
    WeatherService _service;
};

// ---- the table ----------------------------------------------------------------------------------

// What the app is to do, per fault (in the order of faultCases()).
struct Expected {
    const char *data;
    const char *message;  // "" where nothing is shown
    int logLines;
    bool recovers = true;
};

struct Endpoint {
    const char *name;
    const char *path;
    const char *method;
    std::function<std::unique_ptr<Probe>(const LiveSettings &)> make;
    std::vector<Expected> expected;
};

const char *const kConnectionFailed = "Verbindung fehlgeschlagen";
const char *const kResolveFailed = "Verbindung fehlgeschlagen \u2013 bitte erneut versuchen";

const std::vector<Endpoint> &endpoints() {
    using P = std::unique_ptr<Probe>;
    static const std::vector<Endpoint> list{
        {"stations",
         "/fm/api/stations",
         "GET",
         [](const LiveSettings &s) -> P { return std::make_unique<LiveProbe>(LiveProbe::stations, s); },
         {
             {"kept", "", 0},
             {"kept", "", 0},
             {"kept", "", 1},
             {"kept", "", 1},
             // Read tolerantly: the list takes what the values say, and is not loaded again while
             // it holds stations.
             {"replaced", "", 0, false},
             {"replaced", "", 0, false},
             {"kept", "", 1},
             {"kept", "", 1},
             {"kept", "", 1},
             {"kept", "", 1},
             {"kept", "", 1},
         }},
        {"statuses",
         "/api/stream/statuses",
         "GET",
         [](const LiveSettings &s) -> P { return std::make_unique<LiveProbe>(LiveProbe::statuses, s); },
         {
             {"kept", "", 0},
             {"kept", "", 0},
             {"kept", "", 1},
             {"kept", "", 0},
             {"replaced", "", 0},
             {"replaced", "", 0},
             {"kept", "", 1},
             {"kept", "", 1},
             {"kept", "", 1},
             {"kept", "", 1},
             {"kept", "", 1},
         }},
        {"schedule",
         "/fm/api/schedule",
         "GET",
         [](const LiveSettings &s) -> P { return std::make_unique<LiveProbe>(LiveProbe::schedule, s); },
         {
             {"kept", "", 0},
             {"kept", "", 0},
             {"kept", "", 1},
             {"kept", "", 0},
             {"replaced", "", 0},
             {"replaced", "", 0},
             {"kept", "", 1},
             {"kept", "", 1},
             {"kept", "", 1},
             {"kept", "", 1},
             {"kept", "", 1},
         }},
        {"request list",
         "/fm/api/requests",
         "GET",
         [](const LiveSettings &s) -> P { return std::make_unique<RequestListProbe>(s); },
         {
             {"kept", "", 0},
             {"kept", "", 0},
             {"kept", "", 1},
             {"kept", "", 0},
             {"replaced", "", 0},
             {"replaced", "", 0},
             {"kept", "", 1},
             {"kept", "", 1},
             {"kept", "", 1},
             {"kept", "", 1},
             {"kept", "", 1},
         }},
        {"request submit",
         "/fm/api/requests",
         "POST",
         [](const LiveSettings &s) -> P { return std::make_unique<SubmitProbe>(s); },
         {
             {"kept", "Simulierte Störung (503).", 0},
             {"kept", "Simulierte Störung (404).", 0},
             // A 200 (not the 201 of success) whose body is no JSON object is an undecodable answer.
             {"kept", kConnectionFailed, 1},
             {"kept", kConnectionFailed, 1},
             // On the real 201 the body is not read.
             {"sent", "Song-Request gesendet!", 0},
             {"sent", "Song-Request gesendet!", 0},
             {"kept", kConnectionFailed, 1},
             {"kept", kConnectionFailed, 1},
             {"kept", kConnectionFailed, 1},
             {"kept", kConnectionFailed, 1},
             {"kept", kConnectionFailed, 1},
         }},
        {"link resolution",
         "/fm/api/spotify",
         "GET",
         [](const LiveSettings &s) -> P { return std::make_unique<ResolveProbe>(s); },
         {
             {"unlocked", "Simulierte Störung (503).", 0},
             {"unlocked", "Simulierte Störung (404).", 0},
             {"unlocked", kResolveFailed, 1},
             {"unlocked", kResolveFailed, 1},
             {"unlocked", kResolveFailed, 1},
             {"filled", "Geladen: Lena Sommerfeld\uFFFD( - Sonnenstrahl über Köln\uFFFD(", 0},
             {"unlocked", kResolveFailed, 1},
             {"unlocked", kResolveFailed, 1},
             {"unlocked", kResolveFailed, 1},
             {"unlocked", kResolveFailed, 1},
             {"unlocked", kResolveFailed, 1},
         }},
        {"weather Germany",
         "/fm/api/weather/germany",
         "GET",
         [](const LiveSettings &s) -> P { return std::make_unique<GermanyProbe>(s); },
         {
             {"kept", "", 0},
             {"kept", "", 0},
             {"kept", "", 1},
             {"kept", "", 1},
             {"kept", "", 1},
             {"replaced", "", 0},
             {"kept", "", 1},
             {"kept", "", 1},
             {"kept", "", 1},
             {"kept", "", 1},
             {"kept", "", 1},
         }},
        {"weather city",
         "/fm/api/weather",
         "GET",
         [](const LiveSettings &s) -> P { return std::make_unique<CityProbe>(s); },
         {
             // Failures are per city and silent: the city has no dot.
             {"no dot", "", 0},
             {"no dot", "", 0},
             {"no dot", "", 0},
             {"no dot", "", 0},
             {"no dot", "", 0},
             {"dot", "", 0},
             {"no dot", "", 0},
             {"no dot", "", 0},
             {"no dot", "", 0},
             {"no dot", "", 0},
             {"no dot", "", 0},
         }},
    };
    return list;
}

class FaultMatrix : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FaultMatrix, EveryFaultIsSurvivedAndTheNextGoodAnswerTaken) {
    const Endpoint &endpoint = endpoints()[GetParam()];
    StandInNetwork network;
    ASSERT_TRUE(network.running());
    const LiveSettings settings{network.apiBase(), network.streamBase(), QStringLiteral("https://tamsel.fm")};
    auto probe = endpoint.make(settings);
    LogCapture log;
    Heartbeat heartbeat;

    QStringList rows;
    ASSERT_EQ(endpoint.expected.size(), faultCases().size());
    for (std::size_t i = 0; i < faultCases().size(); ++i) {
        const FaultCase &fault = faultCases()[i];
        const Expected &want = endpoint.expected[i];
        SCOPED_TRACE(std::string(endpoint.name) + " × " + fault.name);
        network.reset();
        probe->prime();
        if (::testing::Test::HasFatalFailure()) return;

        json arm = fault.arm;
        arm["path"] = endpoint.path;
        arm["method"] = endpoint.method;
        ASSERT_EQ(network.arm(arm), "");
        log.clear();
        heartbeat.restart();
        const Seen seen = probe->underFault();
        const double cpuUnderFault = heartbeat.maxCpuMs();
        const int logLines = static_cast<int>(log.linesStartingWith(probe->logContext()).size());
        const QString firstLine = log.linesStartingWith(probe->logContext()).value(0);
        const bool recovered = probe->recovered();
        heartbeat.stop();

        EXPECT_EQ(seen.data, QString::fromUtf8(want.data));
        EXPECT_EQ(seen.message, QString::fromUtf8(want.message));
        EXPECT_EQ(logLines, want.logLines) << log.lines().join(u'\n').toStdString();
        EXPECT_EQ(recovered, want.recovers);
        EXPECT_LT(heartbeat.maxCpuMs(), 100.0) << "the UI thread worked without a break";
        (void)cpuUnderFault;

        rows << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 ms (%7 ms wall) | %8 |")
                    .arg(QString::fromUtf8(endpoint.name), QString::fromUtf8(fault.name), seen.data,
                         seen.message.isEmpty() ? u"—"_qs : u'"' + seen.message + u'"',
                         firstLine.isEmpty() ? u"—"_qs : u'`' + firstLine.left(70) + u'`')
                    .arg(heartbeat.maxCpuMs(), 0, 'f', 0)
                    .arg(heartbeat.maxWallMs(), 0, 'f', 0)
                    .arg(recovered ? u"yes"_qs : u"no (loaded once)"_qs);
    }

    const QString table = rows.join(u'\n');
    std::printf("%s\n", table.toUtf8().constData());
    QDir().mkpath(QStringLiteral(TAMSEL_MATRIX_OUT));
    QFile out(QStringLiteral(TAMSEL_MATRIX_OUT "/%1.md").arg(GetParam()));
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write(table.toUtf8() + '\n');
}

INSTANTIATE_TEST_SUITE_P(Endpoints, FaultMatrix, ::testing::Range<std::size_t>(0, 8),
                         [](const ::testing::TestParamInfo<std::size_t> &endpoint) {
                             QString name = QString::fromUtf8(endpoints()[endpoint.param].name);
                             name.replace(u' ', u'_');
                             return name.toStdString();
                         });

// ---- heavy answers ------------------------------------------------------------------------------
//
// What a broken or hostile server (or a much bigger network) can send within the body limit: huge
// objects and lists, long texts, and compressed bodies that do not decompress or decompress to far
// more than they were. Served from the test itself, with the real HTTP client and services; each
// row says what the data became, the lines logged, and the UI thread's longest stretch of work.

std::string gzipped(const std::string &plain) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(plain.size())), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.data()));
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct HeavyAnswer {
    std::string body;
    std::string encoding;  // Content-Encoding, "" for none
};

std::string stationList(int count) {
    json list = json::array();
    for (int i = 0; i < count; ++i)
        list.push_back({{"id", "s" + std::to_string(i)},
                        {"name", "Sender " + std::to_string(i)},
                        {"genre", "Pop"},
                        {"availability", "available"},
                        {"streamUrl", "http://127.0.0.1:1/s" + std::to_string(i)}});
    return list.dump();
}

std::string statusDocument(int count) {
    std::string out = "{";
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        out += "\"s" + std::to_string(i) + R"(":{"listeners":)" + std::to_string(i % 500) + "}";
    }
    return out + "}";
}

std::string requestList(int count, std::size_t messageBytes) {
    json list = json::array();
    for (int i = 0; i < count; ++i)
        list.push_back({{"artist", "A"},
                        {"title", "T"},
                        {"requester", "R"},
                        {"status", "pending"},
                        {"message", std::string(messageBytes, 'w')}});
    return list.dump();
}

struct HeavyCase {
    const char *name;
    const char *path;
    HeavyAnswer answer;
    const char *data;     // what the probe reports
    const char *context;  // the log context counted
    int logLines;
};

TEST(HeavyAnswers, AreReadWithinTheLimitsWithoutBlockingTheUiThread) {
    std::mutex mutex;
    std::map<std::string, HeavyAnswer> answers;
    const auto set = [&](const std::string &path, HeavyAnswer answer) {
        std::lock_guard lock(mutex);
        answers[path] = std::move(answer);
    };
    test::LocalHttpServer server;
    for (const char *path : {"/fm/api/stations", "/api/stream/statuses", "/fm/api/schedule", "/fm/api/requests"}) {
        server.server().Get(path, [&, p = std::string(path)](const httplib::Request &, httplib::Response &res) {
            std::lock_guard lock(mutex);
            const HeavyAnswer &a = answers[p];
            // A body compressed here goes with a type the server library does not compress again.
            if (!a.encoding.empty()) res.set_header("Content-Encoding", a.encoding);
            res.set_content(a.body, a.encoding.empty() ? "application/json" : "application/octet-stream");
        });
    }
    server.start();
    const LiveSettings settings{server.base(), server.base(), QStringLiteral("https://tamsel.fm")};

    const std::vector<HeavyCase> cases = {
        {"statuses: 120,000 members (3 MB)",
         "/api/stream/statuses",
         {statusDocument(120000), ""},
         "10000 statuses",
         "statuses error: ",
         1},
        {"stations: 5,000", "/fm/api/stations", {stationList(5000), ""}, "5000 stations", "stations error: ", 0},
        {"stations: 12,000", "/fm/api/stations", {stationList(12000), ""}, "10000 stations", "stations error: ", 1},
        {"request list: three messages of 1 MB",
         "/fm/api/requests",
         {requestList(3, 1 << 20), ""},
         "3 requests, longest message 8192",
         "Load requests error: ",
         1},
        {"statuses: gzip bomb (16 MiB in 16 KB)",
         "/api/stream/statuses",
         {gzipped(std::string(16 << 20, ' ')), "gzip"},
         "0 statuses",
         "statuses error: ",
         1},
        {"statuses: gzip of 1.6 MB JSON (within the limit)",
         "/api/stream/statuses",
         {gzipped(statusDocument(60000)), "gzip"},
         "10000 statuses",
         "statuses error: ",
         1},
        {"statuses: body that is no gzip",
         "/api/stream/statuses",
         {statusDocument(3), "gzip"},
         "0 statuses",
         "statuses error: ",
         1},
    };
    std::shared_ptr<VirtualTime> time = VirtualTime::create();
    MethodChannel channel{QString::fromLatin1(kPermissionsChannelName)};
    LocalPrefs prefs{channel};
    LogCapture log;
    Heartbeat heartbeat;
    QStringList rows;
    for (const HeavyCase &c : cases) {
        SCOPED_TRACE(c.name);
        set("/fm/api/stations", {stationList(8), ""});
        set("/api/stream/statuses", {statusDocument(8), ""});
        set("/fm/api/schedule", {"[]", ""});
        set("/fm/api/requests", {"[]", ""});
        set(c.path, c.answer);
        log.clear();
        heartbeat.restart();
        QString data;
        if (QLatin1String(c.path) == QLatin1String("/fm/api/requests")) {
            RequestService service(makeHttpClient(), settings, requestTimeouts());
            const auto loaded = awaitTask(service.load());
            qsizetype longest = 0;
            if (loaded && *loaded)
                for (const auto &r : **loaded) longest = std::max(longest, r.message.toUtf8().size());
            data = QStringLiteral("%1 requests, longest message %2")
                       .arg(loaded && *loaded ? (*loaded)->size() : 0)
                       .arg(longest);
        } else {
            LiveRadioService service(makeHttpClient(), *time, time, prefs, settings, LiveTimeouts{});
            EXPECT_TRUE(awaitTask(service.start()));
            data = QLatin1String(c.path) == QLatin1String("/fm/api/stations")
                       ? QStringLiteral("%1 stations").arg(service.stations().size())
                       : QStringLiteral("%1 statuses").arg(service.statuses().size());
        }
        heartbeat.stop();
        const QStringList lines = log.linesStartingWith(QString::fromUtf8(c.context));
        EXPECT_EQ(data, QString::fromUtf8(c.data));
        EXPECT_EQ(lines.size(), c.logLines) << log.lines().join(u'\n').toStdString();
        EXPECT_LT(heartbeat.maxCpuMs(), 100.0) << "the UI thread worked without a break";
        rows << QStringLiteral("| %1 | %2 | %3 | %4 ms (%5 ms wall) |")
                    .arg(QString::fromUtf8(c.name), data,
                         lines.isEmpty() ? u"—"_qs : u'`' + lines.value(0).left(90) + u'`')
                    .arg(heartbeat.maxCpuMs(), 0, 'f', 0)
                    .arg(heartbeat.maxWallMs(), 0, 'f', 0);
    }
    const QString table = rows.join(u'\n');
    std::printf("%s\n", table.toUtf8().constData());
    QDir().mkpath(QStringLiteral(TAMSEL_MATRIX_OUT));
    QFile out(QStringLiteral(TAMSEL_MATRIX_OUT "/heavy.md"));
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write(table.toUtf8() + '\n');
}

}  // namespace
}  // namespace tamsel
