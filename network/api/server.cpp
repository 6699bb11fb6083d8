#include "server.h"

#include "catalogue.h"
#include "faults.h"
#include "icecast_status.h"
#include "logo.h"
#include "request_store.h"
#include "schedule.h"
#include "stations.h"
#include "stream_faults.h"
#include "time_util.h"
#include "weather.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace tamsel::network {

namespace {

constexpr const char *jsonType = "application/json; charset=utf-8";
constexpr std::size_t requestListLimit = 100;
constexpr std::size_t maxBodyBytes = 64 * 1024;
// Marks the request with which a fault fetches the real answer from its own server.
constexpr const char *realAnswerHeader = "X-Tamsel-Real-Answer";

void sendJson(httplib::Response &res, int status, const nlohmann::ordered_json &body) {
    res.status = status;
    // Titles come from outside (the stream sources); never fail on invalid UTF-8 in them.
    res.set_content(body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace), jsonType);
}

void sendError(httplib::Response &res, int status, const std::string &germanText) {
    sendJson(res, status, {{"error", germanText}});
}

std::string readFile(const std::string &path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// The stream server's admin login, from a file of two lines (user, password), or one line
// "user:password", or one line holding only the password (user "admin").
struct AdminLogin {
    std::string user;
    std::string password;
};

AdminLogin readAdminLogin(const std::string &path) {
    std::istringstream in(readFile(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        line = trim(line);
        if (!line.empty()) lines.push_back(line);
    }
    if (lines.size() >= 2) return {lines[0], lines[1]};
    if (lines.size() == 1) {
        auto colon = lines[0].find(':');
        if (colon != std::string::npos) return {lines[0].substr(0, colon), lines[0].substr(colon + 1)};
        return {"admin", lines[0]};
    }
    throw std::runtime_error("the admin file " + path + " is empty");
}

std::string stripTrailingSlash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

bool parsePort(const std::string &text, int &port) {
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        if (used != text.size() || value < 0 || value > 65535) return false;
        port = value;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

}  // namespace

std::string usageText() {
    return "Usage: tamsel-network --api-port N --stream-port N --icecast-url URL --db FILE\n"
           "                     [--icecast-admin-file FILE] [--catalogue FILE]\n"
           "                     [--fault-injection] [--no-simulate] [--stream-front]\n"
           "\n"
           "The API server and the stream-status server of the local Tamsel FM network, both on\n"
           "127.0.0.1. Prints 'API http://127.0.0.1:PORT' and 'STREAM http://127.0.0.1:PORT' once\n"
           "both listen; stops on SIGINT or SIGTERM.\n"
           "\n"
           "  --api-port N            port of the API server (0 picks a free port)\n"
           "  --stream-port N         port of the stream-status server (0 picks a free port)\n"
           "  --icecast-url URL       base address of the stream server with the audio mounts\n"
           "                          (/<station>.mp3) and its /status-json.xsl\n"
           "  --icecast-admin-file F  file with the stream server's admin user and password (two\n"
           "                          lines); needed by POST /_test/cut only\n"
           "  --catalogue FILE        catalogue of the generated tracks (for link resolution)\n"
           "  --db FILE               SQLite database of the song requests (created if missing)\n"
           "  --fault-injection       enable the test paths /_test/fault, /_test/reset, /_test/cut\n"
           "  --no-simulate           no simulated audience and no simulated studio\n"
           "  --stream-front          the station list gives the stream server's relay of each\n"
           "                          mount (/<station>.mp3), where stream faults apply\n"
           "  --help                  this text\n";
}

ParsedOptions parseOptions(int argc, const char *const *argv) {
    ParsedOptions parsed;
    Options &o = parsed.options;
    bool haveApi = false, haveStream = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string &out) {
            if (i + 1 >= argc) {
                parsed.error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
            return parsed;
        } else if (arg == "--api-port" || arg == "--stream-port") {
            if (!value(text)) return parsed;
            int &port = arg == "--api-port" ? o.apiPort : o.streamPort;
            if (!parsePort(text, port)) {
                parsed.error = arg + ": '" + text + "' is not a port";
                return parsed;
            }
            (arg == "--api-port" ? haveApi : haveStream) = true;
        } else if (arg == "--icecast-url") {
            if (!value(o.icecastUrl)) return parsed;
            o.icecastUrl = stripTrailingSlash(o.icecastUrl);
        } else if (arg == "--icecast-admin-file") {
            if (!value(o.icecastAdminFile)) return parsed;
        } else if (arg == "--catalogue") {
            if (!value(o.cataloguePath)) return parsed;
        } else if (arg == "--db") {
            if (!value(o.dbPath)) return parsed;
        } else if (arg == "--fault-injection") {
            o.faultInjection = true;
        } else if (arg == "--no-simulate") {
            o.simulate = false;
        } else if (arg == "--stream-front") {
            o.streamFront = true;
        } else {
            parsed.error = "unknown argument '" + arg + "'";
            return parsed;
        }
    }
    if (!haveApi || !haveStream)
        parsed.error = "--api-port and --stream-port are required";
    else if (o.icecastUrl.rfind("http://", 0) != 0 && o.icecastUrl.rfind("https://", 0) != 0)
        parsed.error = "--icecast-url must be an http or https address";
    else if (o.dbPath.empty())
        parsed.error = "--db is required";
    return parsed;
}

struct NetworkServer::Impl {
    Options options;
    Catalogue catalogue;
    std::vector<StationInfo> stations;
    RequestStore requests;
    StatusBuilder statuses;
    FaultBoard faults;
    StreamFaultBoard streamFaults;
    std::once_flag logoOnce;
    std::string logo;  // drawn at the first request
    httplib::Server api;
    httplib::Server stream;
    int apiPort = -1;
    int streamPort = -1;

    std::mutex stopMutex;
    std::condition_variable stopSignal;
    bool stopping = false;

    explicit Impl(Options o)
        : options(std::move(o)),
          catalogue(options.cataloguePath.empty() ? Catalogue() : Catalogue::load(options.cataloguePath)),
          stations(networkStations(&catalogue)),
          requests(options.dbPath),
          statuses(SimulatedAudience(options.simulate)) {
        setUpCommon(api, &apiPort);
        setUpCommon(stream, &streamPort);
        setUpApi();
        setUpStream();
        if (options.faultInjection) {
            setUpTestPaths(api);
            setUpTestPaths(stream);
        }
    }

    void setUpCommon(httplib::Server &server, const int *port) {
        // An idle keep-alive connection holds a worker thread until it times out: enough workers
        // for the app's parallel weather requests, a test run and a few curls at the same time.
        server.new_task_queue = [] { return new httplib::ThreadPool(32); };
        server.set_keep_alive_timeout(2);
        server.set_payload_max_length(maxBodyBytes);
        server.set_logger([](const httplib::Request &req, const httplib::Response &res) {
            std::fprintf(stderr, "tamsel-network: %s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
        });
        server.set_error_handler([](const httplib::Request &, httplib::Response &res) {
            if (!res.body.empty()) return;
            if (res.status == 404)
                sendError(res, 404, "Nicht gefunden.");
            else if (res.status == 413)
                sendError(res, 413, "Die Anfrage ist zu groß.");
            else if (res.status >= 400)
                sendError(res, res.status, "Die Anfrage konnte nicht bearbeitet werden.");
        });
        server.set_exception_handler([](const httplib::Request &req, httplib::Response &res, std::exception_ptr ep) {
            std::string what = "unknown error";
            try {
                if (ep) std::rethrow_exception(ep);
            } catch (const std::exception &e) {
                what = e.what();
            } catch (...) {
            }
            std::fprintf(stderr, "tamsel-network: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(),
                         what.c_str());
            sendError(res, 500, "Interner Serverfehler.");
        });
        if (options.faultInjection) {
            server.set_pre_routing_handler([this, port](const httplib::Request &req, httplib::Response &res) {
                return applyFault(req, res, *port);
            });
        }
    }

    // Answers a request that a fault is armed for. A body built from the real answer of a GET
    // fetches that answer first from this same server, marked so that no fault applies to it; a
    // POST's body is read only after this step, so its fault is left to the handler, which applies
    // it to its own answer (applyDeferredFault).
    httplib::Server::HandlerResponse applyFault(const httplib::Request &req, httplib::Response &res, int port) {
        using Handled = httplib::Server::HandlerResponse;
        deferredFault.reset();
        if (req.has_header(realAnswerHeader)) return Handled::Unhandled;
        auto fault = faults.take(req.method, req.path);
        if (!fault) return Handled::Unhandled;
        if (fault->delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
        if (fault->body == FaultBody::real && !fault->status) return Handled::Unhandled;  // only late

        if (!fault->needsRealAnswer()) {
            shapeFaultyAnswer(res, *fault, 200, {}, jsonType);
            return Handled::Handled;
        }
        if (req.method != "GET") {
            deferredFault = fault;
            return Handled::Unhandled;
        }
        httplib::Client self("127.0.0.1", port);
        self.set_read_timeout(std::chrono::seconds(10));
        auto answer = self.Get(req.path, req.params, httplib::Headers{{realAnswerHeader, "1"}});
        if (!answer) {
            sendError(res, 502, "Die echte Antwort war nicht zu bekommen.");
            return Handled::Handled;
        }
        const std::string contentType =
            answer->has_header("Content-Type") ? answer->get_header_value("Content-Type") : jsonType;
        shapeFaultyAnswer(res, *fault, answer->status, answer->body, contentType);
        return Handled::Handled;
    }

    // The end of a handler that may carry a fault left to it by applyFault.
    static void applyDeferredFault(httplib::Response &res) {
        if (!deferredFault) return;
        const Fault fault = *std::exchange(deferredFault, std::nullopt);
        const std::string body = res.body;
        const std::string contentType = res.get_header_value("Content-Type");
        shapeFaultyAnswer(res, fault, res.status, body, contentType);
    }

    // The faulty answer, from the real answer's status, body and type (empty where not needed).
    static void shapeFaultyAnswer(httplib::Response &res, const Fault &fault, int status, const std::string &body,
                                  const std::string &contentType) {
        res.status = fault.status.value_or(status);
        res.body.clear();
        res.headers.erase("Content-Type");
        switch (fault.body) {
            case FaultBody::real:
                sendError(res, res.status, "Simulierte Störung (" + std::to_string(res.status) + ").");
                return;
            case FaultBody::notJson:
                res.set_content(notJsonPage(), "text/html; charset=utf-8");
                return;
            case FaultBody::wrongShape:
                res.set_content(wrongShapeJson(), jsonType);
                return;
            case FaultBody::wrongTypes:
                res.set_content(withWrongTypes(body), contentType);
                return;
            case FaultBody::badUtf8:
                res.set_content(withBadUtf8(body), contentType);
                return;
            case FaultBody::empty:
                res.set_content("", jsonType);
                return;
            case FaultBody::large: {
                // Announced in full at once, then blanks in large pieces and the real answer last.
                const std::size_t total = std::max(fault.sizeBytes, body.size());
                const std::size_t blanks = total - body.size();
                res.set_content_provider(
                    total, contentType,
                    [body, blanks, piece = std::string(64 * 1024, ' ')](std::size_t offset, std::size_t,
                                                                        httplib::DataSink &sink) {
                        if (offset < blanks) return sink.write(piece.data(), std::min(piece.size(), blanks - offset));
                        return sink.write(body.data() + (offset - blanks), body.size() - (offset - blanks));
                    });
                return;
            }
            case FaultBody::cut: {
                // The full length is announced; returning false after the first half closes the
                // connection in the middle of the body.
                const std::size_t half = body.size() / 2;
                res.set_content_provider(body.size(), contentType,
                                         [body, half](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                                             if (offset >= half) return false;
                                             return sink.write(body.data(), half);
                                         });
                return;
            }
            case FaultBody::drip: {
                const auto pause = std::chrono::milliseconds(fault.dripMs);
                res.set_content_provider(body.size(), contentType,
                                         [body, pause](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                                             if (offset > 0) std::this_thread::sleep_for(pause);
                                             if (!sink.is_writable()) return false;
                                             return sink.write(body.data() + offset, 1);
                                         });
                return;
            }
        }
    }

    // A fault that applyFault left to the handler of this request (same worker thread).
    static inline thread_local std::optional<Fault> deferredFault;

    void setUpApi() {
        api.Get("/fm/api/stations", [this](const httplib::Request &, httplib::Response &res) {
            sendJson(res, 200,
                     stationsJson(stations, options.streamFront ? "http://127.0.0.1:" + std::to_string(streamPort)
                                                                : options.icecastUrl));
        });
        api.Get("/fm/api/schedule",
                [](const httplib::Request &, httplib::Response &res) { sendJson(res, 200, scheduleJson()); });
        api.Get("/fm/api/requests", [this](const httplib::Request &, httplib::Response &res) {
            auto list = nlohmann::ordered_json::array();
            for (const auto &r : requests.newest(requestListLimit)) list.push_back(toJson(r));
            sendJson(res, 200, list);
        });
        api.Post("/fm/api/requests", [this](const httplib::Request &req, httplib::Response &res) {
            Validation v = validateRequest(req.body);
            if (!v.request) {
                sendError(res, 400, v.error);
                return applyDeferredFault(res);
            }
            sendJson(res, 201, toJson(requests.add(*v.request, toMs(std::chrono::system_clock::now()))));
            applyDeferredFault(res);
        });
        api.Get("/fm/api/spotify", [this](const httplib::Request &req, httplib::Response &res) {
            const std::string url = trim(req.get_param_value("url"));
            if (url.empty()) return sendError(res, 400, "Bitte gib einen Spotify-Link an.");
            const TrackLink link = parseTrackLink(url);
            if (link.kind == LinkKind::notLink) return sendError(res, 400, "Das ist kein gültiger Spotify-Link.");
            if (link.kind == LinkKind::otherItem)
                return sendError(res, 400,
                                 "Bitte nimm den Link zu einem einzelnen Song, nicht zu Album oder Playlist.");
            const CatalogueTrack *track = catalogue.track(link.id);
            if (!track) return sendError(res, 404, "Diesen Song haben wir leider nicht gefunden.");
            sendJson(res, 200,
                     {{"id", track->id},
                      {"artist", track->artist},
                      {"title", track->title},
                      {"album", track->album},
                      {"durationMs", static_cast<std::int64_t>(track->seconds) * 1000},
                      {"uri", "spotify:track:" + track->id}});
        });
        api.Get("/fm/api/weather/germany", [](const httplib::Request &, httplib::Response &res) {
            sendJson(res, 200, germanyWeatherJson(std::chrono::system_clock::now()));
        });
        api.Get("/fm/api/weather", [](const httplib::Request &req, httplib::Response &res) {
            const std::string name = trim(req.get_param_value("city"));
            if (name.empty()) return sendError(res, 400, "Bitte gib eine Stadt an.");
            const City *city = findCity(name);
            if (!city) return sendError(res, 404, "Für diese Stadt haben wir keine Wetterdaten.");
            sendJson(res, 200, cityWeatherJson(*city, std::chrono::system_clock::now()));
        });
    }

    httplib::Client icecastClient() const {
        httplib::Client client(options.icecastUrl);
        client.set_connection_timeout(std::chrono::seconds(1));
        client.set_read_timeout(std::chrono::seconds(3));
        client.set_write_timeout(std::chrono::seconds(3));
        return client;
    }

    void setUpStream() {
        stream.Get("/api/stream/statuses", [this](const httplib::Request &, httplib::Response &res) {
            auto client = icecastClient();
            auto answer = client.Get("/status-json.xsl");
            if (!answer) {
                std::fprintf(stderr, "tamsel-network: stream server unreachable: %s\n",
                             httplib::to_string(answer.error()).c_str());
                return sendError(res, 502, "Der Streamserver ist gerade nicht erreichbar.");
            }
            if (answer->status != 200) {
                std::fprintf(stderr, "tamsel-network: stream server status answered %d\n", answer->status);
                return sendError(res, 502, "Der Streamserver ist gerade nicht erreichbar.");
            }
            std::map<std::string, MountStatus> mounts;
            try {
                mounts = parseIcecastStatus(nlohmann::json::parse(answer->body), &catalogue);
            } catch (const std::exception &e) {
                std::fprintf(stderr, "tamsel-network: unreadable stream status: %s\n", e.what());
                return sendError(res, 502, "Der Streamserver hat unlesbar geantwortet.");
            }
            sendJson(res, 200, statuses.build(stations, mounts, std::chrono::system_clock::now()));
        });
        stream.Get(R"(/[A-Za-z0-9_-]+\.(mp3|aac))",
                   [this](const httplib::Request &req, httplib::Response &res) { relayStream(req, res); });
        stream.Get("/fm-logo.png", [this](const httplib::Request &, httplib::Response &res) {
            std::call_once(logoOnce, [this] { logo = renderLogoPng(512); });
            res.set_header("Cache-Control", "public, max-age=86400");
            res.set_content(logo, "image/png");
        });
    }

    // One listener's connection to the stream server's mount, read by a thread of its own into a
    // bounded queue: a listener slower than the stream holds the reader back, so the stream server
    // sees a slow listener too (and drops it once its own queue is full), as over a slow link.
    struct Relay {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::string> chunks;
        std::size_t queued = 0;
        bool answered = false;  // the stream server's answer head is known
        int status = 0;
        std::string contentType;
        bool ended = false;
        bool cancelled = false;
        double bytesPerSecond = 0;  // from the stream server's icy-br header; 0 when it gives none
        httplib::Client upstream;
        std::thread reader;

        explicit Relay(const std::string &url) : upstream(url) {}
        void cancel() {
            {
                std::lock_guard lock(mutex);
                cancelled = true;
            }
            changed.notify_all();
            upstream.stop();  // wakes a read that waits for a stalled server
            if (reader.joinable()) reader.join();
        }
    };
    static constexpr std::size_t relayQueueBytes = 256 * 1024;

    // The timing of one relayed connection, for a benchmark that measures how far behind the live
    // edge a listener plays. Times are seconds of the machine's monotonic clock. The live time of
    // byte k of the connection is liveStart + k / bytesPerSecond: the stream server passes a
    // source's bytes on as they come (after the burst it sends a new listener at once), so byte k
    // was live no later than the moment the relay received it, and liveStart is the tightest such
    // bound over every piece received.
    struct RelayStamp {
        std::string mount;
        double opened = 0;
        std::optional<double> liveStart;
        double bytesPerSecond = 0;
        std::uint64_t upstreamBytes = 0;
        std::uint64_t bytes = 0;       // passed on to the listener
        std::uint64_t noiseBytes = 0;  // of those, noise from a garbage fault
        bool open = true;
    };
    std::mutex stampsMutex;
    std::deque<std::shared_ptr<RelayStamp>> stamps;  // the latest connections, oldest first
    static constexpr std::size_t keptStamps = 64;

    static double monotonicSeconds() {
        return std::chrono::duration<double>(StreamClock::now().time_since_epoch()).count();
    }
    std::shared_ptr<RelayStamp> newStamp(const std::string &mount) {
        auto stamp = std::make_shared<RelayStamp>();
        stamp->mount = mount;
        stamp->opened = monotonicSeconds();
        const std::lock_guard lock(stampsMutex);
        stamps.push_back(stamp);
        while (stamps.size() > keptStamps) stamps.pop_front();
        return stamp;
    }

    // GET /<station>.mp3: the stream server's mount, relayed with the stream faults armed for it.
    void relayStream(const httplib::Request &req, httplib::Response &res) {
        const std::string mount = req.path;
        const auto connected = StreamClock::now();
        if (streamFaults.notFound(mount, connected)) return sendError(res, 404, "Simulierte Störung (404).");
        const auto noiseUntil = connected + streamFaults.garbageAtConnect(mount, connected);

        auto relay = std::make_shared<Relay>(options.icecastUrl);
        auto stamp = newStamp(mount);
        relay->upstream.set_connection_timeout(std::chrono::seconds(2));
        relay->upstream.set_read_timeout(std::chrono::seconds(15));
        relay->reader = std::thread([this, relay, stamp, mount] {
            Relay &r = *relay;
            r.upstream.Get(
                mount, httplib::Headers{},
                [&r](const httplib::Response &head) {
                    std::lock_guard lock(r.mutex);
                    r.answered = true;
                    r.status = head.status;
                    r.contentType = head.get_header_value("Content-Type");
                    r.bytesPerSecond = std::max(0, std::atoi(head.get_header_value("icy-br").c_str())) * 1000.0 / 8;
                    r.changed.notify_all();
                    return head.status == 200 && !r.cancelled;
                },
                [this, &r, &stamp](const char *data, std::size_t size) {
                    {
                        const double now = monotonicSeconds();
                        const std::lock_guard lock(stampsMutex);
                        stamp->upstreamBytes += size;
                        stamp->bytesPerSecond = r.bytesPerSecond;
                        if (r.bytesPerSecond > 0) {
                            const double start = now - double(stamp->upstreamBytes) / r.bytesPerSecond;
                            stamp->liveStart = stamp->liveStart ? std::min(*stamp->liveStart, start) : start;
                        }
                    }
                    std::unique_lock lock(r.mutex);
                    r.changed.wait(lock, [&r] { return r.queued < relayQueueBytes || r.cancelled; });
                    if (r.cancelled) return false;
                    r.chunks.emplace_back(data, size);
                    r.queued += size;
                    r.changed.notify_all();
                    return true;
                });
            std::lock_guard lock(r.mutex);
            if (!r.answered) r.status = 502;
            r.answered = r.ended = true;
            r.changed.notify_all();
        });

        {
            std::unique_lock lock(relay->mutex);
            relay->changed.wait(lock, [&] { return relay->answered; });
        }
        if (relay->status != 200) {
            relay->cancel();
            dropStamp(stamp);  // a refused request is no connection
            if (relay->status == 404) return sendError(res, 404, "Dieser Sender ist gerade nicht auf Sendung.");
            return sendError(res, 502, "Der Streamserver ist gerade nicht erreichbar.");
        }
        res.set_header("Cache-Control", "no-cache, no-store");
        // As the stream server does: the stream has no length, so it ends with the connection.
        res.set_header("Connection", "close");
        res.set_content_provider(
            relay->contentType.empty() ? "audio/mpeg" : relay->contentType,
            [this, relay, stamp, mount, noiseUntil, noise = std::uint64_t(0)](std::size_t,
                                                                              httplib::DataSink &sink) mutable {
                std::string chunk;
                {
                    std::unique_lock lock(relay->mutex);
                    relay->changed.wait_for(lock, std::chrono::milliseconds(500),
                                            [&] { return !relay->chunks.empty() || relay->ended; });
                    if (relay->chunks.empty()) {
                        if (!relay->ended) return true;  // a stalled server: ask again
                        sink.done();
                        return true;
                    }
                    chunk = std::move(relay->chunks.front());
                    relay->chunks.pop_front();
                    relay->queued -= chunk.size();
                    relay->changed.notify_all();
                }
                const auto now = StreamClock::now();
                const bool noisy = now < noiseUntil || streamFaults.garbage(mount, now);
                if (noisy) fillWithNoise(chunk.data(), chunk.size(), noise);
                {
                    const std::lock_guard lock(stampsMutex);
                    stamp->bytes += chunk.size();
                    if (noisy) stamp->noiseBytes += chunk.size();
                }
                // A slowed mount sends in pieces of a tenth of a second each.
                std::size_t at = 0;
                while (at < chunk.size()) {
                    const auto cap = streamFaults.rateCap(mount, StreamClock::now());
                    const std::size_t piece = cap ? std::max<std::size_t>(1, *cap / 10) : chunk.size();
                    const std::size_t size = std::min(piece, chunk.size() - at);
                    if (!sink.write(chunk.data() + at, size)) return false;
                    at += size;
                    if (cap) std::this_thread::sleep_for(std::chrono::microseconds(size * 1'000'000 / *cap));
                }
                return true;
            },
            [this, relay, stamp](bool) {
                relay->cancel();
                closeStamp(stamp);
            });
    }

    void dropStamp(const std::shared_ptr<RelayStamp> &stamp) {
        const std::lock_guard lock(stampsMutex);
        stamps.erase(std::remove(stamps.begin(), stamps.end(), stamp), stamps.end());
    }
    void closeStamp(const std::shared_ptr<RelayStamp> &stamp) {
        const std::lock_guard lock(stampsMutex);
        stamp->open = false;
    }

    void setUpTestPaths(httplib::Server &server) {
        server.Post("/_test/fault", [this](const httplib::Request &req, httplib::Response &res) {
            FaultRequest wanted = parseFaultRequest(req.body);
            if (!wanted.error.empty()) return sendError(res, 400, wanted.error);
            faults.set(wanted.path, wanted.fault);
            sendJson(res, 200, {{"path", wanted.path}, {"count", wanted.fault.remaining}});
        });
        server.Post("/_test/stream-fault", [this](const httplib::Request &req, httplib::Response &res) {
            StreamFaultRequest wanted = parseStreamFaultRequest(req.body);
            if (!wanted.error.empty()) return sendError(res, 400, wanted.error);
            streamFaults.arm(wanted.mount, wanted.fault, StreamClock::now());
            sendJson(res, 200, {{"mount", wanted.mount}});
        });
        server.Get("/_test/stream-connections", [this](const httplib::Request &, httplib::Response &res) {
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            {
                const std::lock_guard lock(stampsMutex);
                for (const auto &s : stamps)
                    list.push_back({{"mount", s->mount},
                                    {"opened", s->opened},
                                    {"liveStart", s->liveStart ? nlohmann::ordered_json(*s->liveStart) : nullptr},
                                    {"bytesPerSecond", s->bytesPerSecond},
                                    {"bytes", s->bytes},
                                    {"noiseBytes", s->noiseBytes},
                                    {"open", s->open}});
            }
            sendJson(res, 200, {{"now", monotonicSeconds()}, {"connections", list}});
        });
        server.Post("/_test/reset", [this](const httplib::Request &, httplib::Response &res) {
            faults.clear();
            streamFaults.clear();
            sendJson(res, 200, {{"reset", true}});
        });
        server.Post("/_test/cut", [this](const httplib::Request &req, httplib::Response &res) { cut(req, res); });
    }

    // Drops a station's source through the stream server's admin interface.
    void cut(const httplib::Request &req, httplib::Response &res) {
        nlohmann::json doc = nlohmann::json::parse(req.body, nullptr, false);
        if (doc.is_discarded() || !doc.is_object() || !doc.contains("station") || !doc["station"].is_string())
            return sendError(res, 400, "Erwartet wird {\"station\": \"<id>\"}.");
        const std::string id = doc["station"].get<std::string>();
        auto st = std::find_if(stations.begin(), stations.end(), [&](const StationInfo &s) { return s.id == id; });
        if (st == stations.end() || !st->onAir) return sendError(res, 404, "Diesen Sender gibt es nicht auf Sendung.");
        if (options.icecastAdminFile.empty())
            return sendError(res, 503, "Kein Admin-Zugang zum Streamserver eingerichtet.");
        AdminLogin login;
        try {
            login = readAdminLogin(options.icecastAdminFile);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "tamsel-network: %s\n", e.what());
            return sendError(res, 503, "Kein Admin-Zugang zum Streamserver eingerichtet.");
        }
        auto client = icecastClient();
        client.set_basic_auth(login.user, login.password);
        const std::string path = "/admin/killsource?mount=" + httplib::detail::encode_query_param(mountOf(id));
        auto answer = client.Get(path.c_str());
        if (!answer) return sendError(res, 502, "Der Streamserver ist gerade nicht erreichbar.");
        if (answer->status != 200) {
            std::fprintf(stderr, "tamsel-network: cutting %s: stream server answered %d\n", id.c_str(), answer->status);
            return sendError(res, 502, "Der Streamserver hat das Trennen abgelehnt.");
        }
        sendJson(res, 200, {{"cut", id}});
    }

    void studioLoop() {
        std::unique_lock lock(stopMutex);
        while (!stopping) {
            lock.unlock();
            try {
                requests.advanceStudio(toMs(std::chrono::system_clock::now()));
            } catch (const std::exception &e) {
                std::fprintf(stderr, "tamsel-network: studio: %s\n", e.what());
            }
            lock.lock();
            stopSignal.wait_for(lock, std::chrono::seconds(5), [this] { return stopping; });
        }
    }
};

NetworkServer::NetworkServer(Options options) : _impl(std::make_unique<Impl>(std::move(options))) {}

NetworkServer::~NetworkServer() = default;

void NetworkServer::bind() {
    auto bindOne = [](httplib::Server &server, int wanted, const char *what) {
        if (wanted == 0) {
            const int port = server.bind_to_any_port("127.0.0.1");
            if (port < 0) throw std::runtime_error(std::string("cannot bind the ") + what + " server");
            return port;
        }
        if (!server.bind_to_port("127.0.0.1", wanted))
            throw std::runtime_error(std::string("cannot bind the ") + what + " server to port " +
                                     std::to_string(wanted) + " (in use?)");
        return wanted;
    };
    _impl->apiPort = bindOne(_impl->api, _impl->options.apiPort, "API");
    _impl->streamPort = bindOne(_impl->stream, _impl->options.streamPort, "stream-status");
}

int NetworkServer::apiPort() const { return _impl->apiPort; }
int NetworkServer::streamPort() const { return _impl->streamPort; }

void NetworkServer::run() {
    std::thread apiThread([this] { _impl->api.listen_after_bind(); });
    std::thread streamThread([this] { _impl->stream.listen_after_bind(); });
    std::thread studio;
    if (_impl->options.simulate) studio = std::thread([this] { _impl->studioLoop(); });
    {
        std::unique_lock lock(_impl->stopMutex);
        _impl->stopSignal.wait(lock, [this] { return _impl->stopping; });
    }
    _impl->api.stop();
    _impl->stream.stop();
    apiThread.join();
    streamThread.join();
    if (studio.joinable()) studio.join();
}

void NetworkServer::stop() {
    {
        std::lock_guard lock(_impl->stopMutex);
        _impl->stopping = true;
    }
    _impl->stopSignal.notify_all();
}

}  // namespace tamsel::network
