// The HTTP contract of tamsel-network, checked against the running program: it is started on free
// loopback ports with a fake stream server (status document and admin interface) made here, a
// small catalogue and a fresh database, and stopped with SIGTERM at the end of each test.
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Used three times: the fake server expects it, the admin file hands it to the program, and the
// log is searched for it.
const char *const adminPassword = "s3cret-admin-pw";

// A stand-in of the stream server: its status document and its admin interface.
class FakeStreamServer {
public:
    // The handlers run on the server's own threads while the test changes the answers, so both
    // sides take the mutex for the status, its code and the list of mounts.
    FakeStreamServer() {
        _server.Get("/status-json.xsl", [this](const httplib::Request &, httplib::Response &res) {
            std::lock_guard lock(_mutex);
            res.status = _statusCode;
            res.set_content(_statusBody, "application/json");
        });
        // The mount is noted after the credentials match, so an entry in the list also proves that
        // the program sent the right user and password.
        _server.Get("/admin/killsource", [this](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard lock(_mutex);
            const std::string expected = httplib::make_basic_authentication_header("admin", adminPassword).second;
            if (req.get_header_value("Authorization") != expected) {
                res.status = 401;
                return;
            }
            _killed.push_back(req.get_param_value("mount"));
            res.set_content("<iceresponse><message>Source Removed</message><return>1</return></iceresponse>",
                            "text/xml");
        });
        // One mount that streams counting bytes (0, 1, ..., 255, 0, ...) at 16 kB/s, 1,600 bytes
        // a tenth of a second, so bytes passed on unchanged can be told from noise put in their place.
        _server.Get("/rock.mp3", [this](const httplib::Request &, httplib::Response &res) {
            // 128 kbit/s is 16,000 bytes a second, the rate at which the provider below sends, so
            // a relay that reads this header gets the true rate.
            res.set_header("icy-br", "128");
            // Without a length the answer goes on until the provider returns false. The counter
            // belongs to this one answer, so each connection starts again at 0.
            res.set_content_provider("audio/mpeg", [this, next = 0u](std::size_t, httplib::DataSink &sink) mutable {
                // Looked at before each piece, so a stream in progress ends within about a tenth
                // of a second once the server shuts down.
                if (_stopping) return false;
                std::string piece(1600, '\0');
                for (char &c : piece) c = static_cast<char>(next++ & 0xFF);
                std::this_thread::sleep_for(100ms);
                return sink.write(piece.data(), piece.size());
            });
        });
        // Binding comes before the thread starts, so the port is known when the constructor
        // returns and url() can go straight into the program's arguments.
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
    }
    ~FakeStreamServer() {
        // The flag goes first: a running stream has to see it and end, so that the server's thread
        // can finish and be joined.
        _stopping = true;
        _server.stop();
        _thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port); }
    void setStatus(const std::string &body, int code = 200) {
        std::lock_guard lock(_mutex);
        _statusBody = body;
        _statusCode = code;
    }
    std::vector<std::string> killed() {
        std::lock_guard lock(_mutex);
        return _killed;
    }

private:
    httplib::Server _server;
    std::thread _thread;
    int _port = -1;
    std::mutex _mutex;
    // A document without a source: a stream server that runs with nothing on air.
    std::string _statusBody = R"({"icestats":{"admin":"x"}})";
    int _statusCode = 200;
    std::vector<std::string> _killed;
    std::atomic<bool> _stopping{false};
};

// One mount of the status document.
json mount(const std::string &id, const std::string &title, json listeners) {
    // The count is taken as JSON, so a test can pass a number or a text. The fixed peak of 1 can
    // lie below the count, and the program then has to raise it.
    return {{"listenurl", "http://localhost:8000/" + id + ".mp3"},
            {"title", title},
            {"listeners", listeners},
            {"listener_peak", 1},
            {"bitrate", 128},
            {"samplerate", 44100},
            {"channels", 2},
            {"server_type", "audio/mpeg"},
            {"genre", "Pop"}};
}

// An array and a single object both fit here; the stream server writes one or the other depending
// on the number of mounts.
std::string statusDoc(json source) { return json{{"icestats", {{"admin", "x"}, {"source", source}}}}.dump(); }

// The program under test, started with posix_spawn; its stdout is read for the two address lines.
class NetworkProcess {
public:
    // The program's stdout goes into a pipe that this class reads, its stderr into a file that is
    // appended to, so several runs of one test share a log.
    NetworkProcess(const std::vector<std::string> &args, const std::filesystem::path &stderrFile) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        // The argument array needs writable char pointers ending in a null. They point into
        // program and copies, so both must stay alive and unchanged until the spawn call.
        std::vector<char *> argv;
        std::string program = TAMSEL_NETWORK_PROGRAM;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (auto &a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The test gives up its own writing end; while that stayed open, waitForAddresses() would
        // sit out its 20 seconds instead of noticing that the program had ended.
        close(out[1]);
        _out = out[0];
        if (rc != 0) throw std::runtime_error("cannot start " + program);
    }
    ~NetworkProcess() {
        // Stopping comes before closing: a program that still writes while it shuts down could
        // otherwise meet a pipe without a reader and be ended by SIGPIPE.
        stop();
        close(_out);
    }

    // Reads the two address lines; false when the program ends or is silent for 20 s.
    bool waitForAddresses() {
        std::string buffer;
        // One deadline for the whole wait: each turn polls for just the time left, so slow output
        // in small pieces cannot stretch it.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (api.empty() || stream.empty()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) return false;
            pollfd p{_out, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char chunk[256];
            const ssize_t n = read(_out, chunk, sizeof chunk);
            if (n <= 0) return false;
            buffer.append(chunk, static_cast<std::size_t>(n));
            std::size_t nl;
            // A read may bring half a line or several. Whole lines are taken from the front and
            // the rest waits for the next read; lines with another prefix are dropped.
            while ((nl = buffer.find('\n')) != std::string::npos) {
                const std::string line = buffer.substr(0, nl);
                buffer.erase(0, nl + 1);
                if (line.rfind("API ", 0) == 0) api = line.substr(4);
                if (line.rfind("STREAM ", 0) == 0) stream = line.substr(7);
            }
        }
        return true;
    }

    // SIGTERM, then the exit status (or -1 when it had to be killed).
    int stop() {
        // Once the process has been collected, its number may go to another one. The id is
        // therefore set to 0, and later calls, the destructor's included, just return the kept
        // status.
        if (_pid <= 0) return _exit;
        kill(_pid, SIGTERM);
        int status = 0;
        // 200 turns of 50 ms give the program 10 seconds to end in order.
        for (int i = 0; i < 200; ++i) {
            if (waitpid(_pid, &status, WNOHANG) == _pid) {
                _pid = 0;
                // An end by a signal counts as -1 as well, so 0 means that the program handled
                // SIGTERM and left normally.
                _exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return _exit;
            }
            std::this_thread::sleep_for(50ms);
        }
        kill(_pid, SIGKILL);
        waitpid(_pid, &status, 0);
        _pid = 0;
        _exit = -1;
        return _exit;
    }

    // Waits for the program to end by itself (for refused command lines).
    int waitExit() {
        // There is no time limit here, so it fits just those command lines that make the program
        // end.
        int status = 0;
        waitpid(_pid, &status, 0);
        _pid = 0;
        _exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return _exit;
    }

    std::string api;
    std::string stream;

private:
    pid_t _pid = 0;
    int _out = -1;
    int _exit = -1;
};

struct Answer {
    // Stays 0 when no answer came at all, which cannot be mistaken for an HTTP status.
    int status = 0;
    std::string body;
    std::string contentType;
    // Throws on text that is not JSON, which fails the test; where broken text is expected, the
    // tests parse it without exceptions.
    json doc() const { return json::parse(body); }
};

Answer get(const std::string &base, const std::string &path, const httplib::Params &params = {}) {
    // A new client for each call, so no connection is kept over a restart of the program.
    httplib::Client client(base);
    client.set_read_timeout(10s);
    // The parameters go through the library's encoding, so umlauts, blanks and the & inside a link
    // arrive as one value.
    auto res = params.empty() ? client.Get(path.c_str()) : client.Get(path.c_str(), params, httplib::Headers{});
    if (!res) return {};
    return {res->status, res->body, res->get_header_value("Content-Type")};
}

Answer post(const std::string &base, const std::string &path, const std::string &body) {
    httplib::Client client(base);
    client.set_read_timeout(10s);
    auto res = client.Post(path.c_str(), body, "application/json");
    if (!res) return {};
    return {res->status, res->body, res->get_header_value("Content-Type")};
}

bool isGermanError(const Answer &a) {
    // Parsing without exceptions turns broken text into a value that is no object, so this gives
    // false instead of throwing. The language itself is not tested, just that the key error holds
    // a text that is not empty.
    const json doc = json::parse(a.body, nullptr, false);
    return doc.is_object() && doc.contains("error") && doc["error"].is_string() &&
           !doc["error"].get<std::string>().empty();
}

// Just two stations are described, rock without name and genre, so the rest of the list has to
// come from the program itself.
const char *const catalogueText = R"({"stations":[
  {"id":"pop","name":"Tamsel Pop","genre":"Pop & Charts","tracks":[
    {"id":"qehZVFlpSYQrDunn6RjYY5","artist":"Lena Sommerfeld","title":"Sonnenstrahl über Köln","album":"Goldener Herbst","seconds":74}]},
  {"id":"rock","tracks":[
    {"id":"0rockTrack0000000000001","artist":"Stahlwerk","title":"Funkenflug","album":"Hochofen","seconds":52}]}
]})";

class NetworkApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir =
            std::filesystem::temp_directory_path() / ("tamsel-api-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was broken off may have left a directory under the same name; an old database
        // in it would spoil the lists.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // Each file stream is a temporary that closes at the end of its statement, so the files
        // are complete before the program is started.
        std::ofstream(dir / "catalogue.json") << catalogueText;
        std::ofstream(dir / "admin") << "admin\n" << adminPassword << "\n";
        std::filesystem::permissions(dir / "admin",
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    void TearDown() override {
        // The program goes first, as it has its database and log open in the directory.
        process.reset();
        std::filesystem::remove_all(dir);
    }

    std::vector<std::string> args(std::initializer_list<std::string> extra = {}) const {
        // Port 0 lets the system pick a free port, which is why the program has to report its
        // addresses. Without simulation the listener counts and the request states are exactly
        // what the test put in.
        std::vector<std::string> a = {"--api-port",
                                      "0",
                                      "--stream-port",
                                      "0",
                                      "--icecast-url",
                                      icecast.url(),
                                      "--icecast-admin-file",
                                      (dir / "admin").string(),
                                      "--catalogue",
                                      (dir / "catalogue.json").string(),
                                      "--db",
                                      (dir / "requests.sqlite").string(),
                                      "--no-simulate"};
        a.insert(a.end(), extra);
        return a;
    }

    void start(std::initializer_list<std::string> extra = {}) {
        // The old program must be gone before the new one starts. Assigning alone would build the
        // new one first, and two programs would share the database for a moment.
        process.reset();
        process = std::make_unique<NetworkProcess>(args(extra), dir / "stderr.log");
        ASSERT_TRUE(process->waitForAddresses()) << "tamsel-network did not report its addresses";
        ASSERT_TRUE(std::regex_match(process->api, std::regex(R"(http://127\.0\.0\.1:\d+)"))) << process->api;
        ASSERT_TRUE(std::regex_match(process->stream, std::regex(R"(http://127\.0\.0\.1:\d+)"))) << process->stream;
    }

    std::string api() const { return process->api; }
    std::string stream() const { return process->stream; }

    std::string stderrText() const {
        std::ifstream in(dir / "stderr.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The order of these members matters: they are destroyed from the last to the first, so a
    // program still running is stopped before the fake server it talks to.
    std::filesystem::path dir;
    FakeStreamServer icecast;
    std::unique_ptr<NetworkProcess> process;
};

// The five stations that the tests give a mount, in the order the station list has to keep.
const std::vector<std::string> liveIds = {"pop", "rock", "schlager", "live", "remix"};

TEST_F(NetworkApiTest, StationsComeInTheFixedOrderWithEveryStateOfTheGrid) {
    start();
    const Answer a = get(api(), "/fm/api/stations");
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.contentType.rfind("application/json", 0), 0u);
    const json stations = a.doc().at("stations");
    ASSERT_EQ(stations.size(), 8u);
    std::map<std::string, int> byAvailability;
    std::set<std::string> ids;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const json &s = stations[i];
        for (const char *key : {"id", "name", "genre", "availability", "streamUrl"})
            ASSERT_TRUE(s.contains(key) && s[key].is_string()) << key << " of " << s.dump();
        const std::string id = s["id"];
        // The order is pinned for the first five; the other three may follow in any order but must
        // have ids of their own.
        if (i < liveIds.size()) {
            EXPECT_EQ(id, liveIds[i]);
        }
        EXPECT_EQ(s["streamUrl"], icecast.url() + "/" + id + ".mp3");
        EXPECT_FALSE(s["name"].get<std::string>().empty());
        ++byAvailability[s["availability"]];
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 8u);
    EXPECT_EQ(byAvailability["available"], 6);
    EXPECT_EQ(byAvailability["coming_soon"], 1);
    EXPECT_EQ(byAvailability["maintenance"], 1);
    EXPECT_EQ(stations[0]["name"], "Tamsel Pop");
    EXPECT_EQ(stations[0]["genre"], "Pop & Charts");  // from the catalogue
}

TEST_F(NetworkApiTest, StatusesAreReadFromTheStreamServerOnEveryRequest) {
    start();
    // Several mounts: the document holds an array.
    icecast.setStatus(statusDoc(json::array(
        {mount("pop", "Lena Sommerfeld - Sonnenstrahl über Köln", 3), mount("rock", "Stahlwerk - Funkenflug", "2"),
         mount("schlager", "Nur Titel", 0), mount("live", "A - B", 0), mount("remix", "C - D", 0)})));
    Answer a = get(stream(), "/api/stream/statuses");
    ASSERT_EQ(a.status, 200);
    json doc = a.doc();
    ASSERT_TRUE(doc.is_object());
    // Stations without a mount are counted too: they are present with null, not left out.
    EXPECT_EQ(doc.size(), 8u);
    // Members come in station order: the app records listener trends in document order.
    const auto ordered = nlohmann::ordered_json::parse(a.body);
    // The plain JSON type sorts its members by name, so the order as sent can be seen just in the
    // ordered type.
    std::vector<std::string> order;
    for (auto &[id, value] : ordered.items()) order.push_back(id);
    const json stations = get(api(), "/fm/api/stations").doc();
    std::vector<std::string> stationOrder;
    for (const json &s : stations["stations"]) stationOrder.push_back(s["id"]);
    EXPECT_EQ(order, stationOrder);
    for (const auto &id : liveIds) {
        const json &s = doc.at(id);
        ASSERT_TRUE(s.is_object()) << id;
        for (const char *key : {"listeners", "listeners_peak", "bitrate", "samplerate", "channels"})
            EXPECT_TRUE(s.at(key).is_number_integer()) << id << " " << key;
        for (const char *key : {"stream_title", "title", "server_type", "genre"})
            EXPECT_TRUE(s.at(key).is_string()) << id << " " << key;
        EXPECT_TRUE(s.contains("artist"));
    }
    const json &pop = doc["pop"];
    EXPECT_EQ(pop["artist"], "Lena Sommerfeld");
    EXPECT_EQ(pop["title"], "Sonnenstrahl über Köln");
    EXPECT_EQ(pop["stream_title"], "Lena Sommerfeld - Sonnenstrahl über Köln");
    EXPECT_EQ(pop["listeners"], 3);  // no simulated audience in tests
    // The mount reported a peak of 1; three listeners raise it.
    EXPECT_EQ(pop["listeners_peak"], 3);
    EXPECT_EQ(pop["bitrate"], 128);
    EXPECT_EQ(pop["samplerate"], 44100);
    EXPECT_EQ(pop["channels"], 2);
    EXPECT_EQ(pop["server_type"], "audio/mpeg");
    EXPECT_EQ(doc["rock"]["listeners"], 2);
    EXPECT_TRUE(doc["schlager"]["artist"].is_null());
    EXPECT_EQ(doc["schlager"]["title"], "Nur Titel");
    for (const char *id : {"jazz", "klassik", "chill"}) EXPECT_TRUE(doc.at(id).is_null()) << id;

    // One mount: the document holds a single object. The next request sees the change at once.
    icecast.setStatus(statusDoc(mount("pop", "Anni Falk - Ein Tag am Meer", 5)));
    doc = get(stream(), "/api/stream/statuses").doc();
    EXPECT_EQ(doc["pop"]["title"], "Ein Tag am Meer");
    EXPECT_EQ(doc["pop"]["listeners"], 5);
    // The mount is gone from the new document, and no remembered state keeps the station on air.
    EXPECT_TRUE(doc["rock"].is_null());

    // No mount at all: every station is off air.
    icecast.setStatus(R"({"icestats":{"admin":"x","host":"localhost"}})");
    doc = get(stream(), "/api/stream/statuses").doc();
    for (auto &[id, value] : doc.items()) EXPECT_TRUE(value.is_null()) << id;

    // A broken stream server is not passed off as "everything off air".
    icecast.setStatus("<html>Fehler</html>", 500);
    a = get(stream(), "/api/stream/statuses");
    EXPECT_EQ(a.status, 502);
    EXPECT_TRUE(isGermanError(a));
}

TEST_F(NetworkApiTest, ScheduleFillsTheWholeWeekWithEveryKey) {
    start();
    const Answer a = get(api(), "/fm/api/schedule");
    ASSERT_EQ(a.status, 200);
    const json slots = a.doc();
    ASSERT_TRUE(slots.is_array());
    const std::vector<std::string> days = {"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                                           "Freitag", "Samstag",  "Sonntag"};
    // One counter for each of the 10,080 minutes of the week. Every slot adds one to its minutes;
    // in the end a 0 would be a gap and a 2 an overlap.
    std::vector<int> covered(7 * 1440, 0);
    bool pastMidnight = false;
    std::set<std::string> ids;
    for (const json &s : slots) {
        for (const char *key : {"id", "day", "timeStart", "timeEnd", "show", "host", "description", "genre"})
            ASSERT_TRUE(s.contains(key) && s[key].is_string()) << key << " of " << s.dump();
        ASSERT_TRUE(s.contains("order") && s["order"].is_number_integer());
        ids.insert(s["id"]);
        // An unknown day is not found and gives 7, which the next line refuses before it can be
        // used in an index.
        const auto day = std::find(days.begin(), days.end(), s["day"].get<std::string>()) - days.begin();
        ASSERT_LT(day, 7) << s.dump();
        const std::regex hhmm(R"(([01]\d|2[0-3]):[0-5]\d)");
        const std::string start = s["timeStart"], end = s["timeEnd"];
        ASSERT_TRUE(std::regex_match(start, hhmm) && std::regex_match(end, hhmm)) << s.dump();
        const int from = std::stoi(start.substr(0, 2)) * 60 + std::stoi(start.substr(3));
        int to = std::stoi(end.substr(0, 2)) * 60 + std::stoi(end.substr(3));
        // An end at or before the start belongs to the next day: 22:00 to 02:00 is 1320 to 120,
        // and 120 becomes 1560, which makes 240 minutes. Equal times give a full day of 1,440.
        if (to <= from) {
            to += 1440;
            pastMidnight = true;
        }
        // The remainder takes Sunday night into Monday: minute 1440 of day 6 is 10,080 and becomes
        // minute 0.
        for (int m = from; m < to; ++m) ++covered[(day * 1440 + m) % (7 * 1440)];
    }
    EXPECT_EQ(ids.size(), slots.size());
    EXPECT_TRUE(pastMidnight);
    for (int m = 0; m < 7 * 1440; ++m) ASSERT_EQ(covered[m], 1) << "minute " << m << " of the week";
}

TEST_F(NetworkApiTest, RequestsAreListedNewestFirstAndSurviveARestart) {
    start();
    // Blanks around the artist are cut off, and a message of blanks alone is listed as null. The
    // checks below look at both.
    Answer a = post(
        api(), "/fm/api/requests",
        R"({"artist":"  Lena Sommerfeld ","title":"Tausend Lichter","requester":"Mia","message":"   ","spotifyUrl":null})");
    ASSERT_EQ(a.status, 201) << a.body;
    a = post(
        api(), "/fm/api/requests",
        R"({"artist":"Stahlwerk","title":"Funkenflug","requester":"Jo","message":"Grüße an alle!","spotifyUrl":"spotify:track:0rockTrack0000000000001"})");
    ASSERT_EQ(a.status, 201) << a.body;

    // The same checks run before and after the restart, so what they look at must come back
    // unchanged and in the same order.
    auto checkList = [&] {
        const Answer list = get(api(), "/fm/api/requests");
        ASSERT_EQ(list.status, 200);
        const json doc = list.doc();
        ASSERT_TRUE(doc.is_array());
        ASSERT_EQ(doc.size(), 2u);
        EXPECT_EQ(doc[0]["artist"], "Stahlwerk");
        EXPECT_EQ(doc[0]["message"], "Grüße an alle!");
        EXPECT_EQ(doc[0]["spotifyUrl"], "spotify:track:0rockTrack0000000000001");
        EXPECT_EQ(doc[1]["artist"], "Lena Sommerfeld");
        EXPECT_TRUE(doc[1]["message"].is_null());
        for (const json &r : doc) {
            for (const char *key : {"artist", "title", "requester", "status", "createdAt"})
                EXPECT_TRUE(r.at(key).is_string()) << key;
            EXPECT_EQ(r["status"], "pending");  // no simulated studio in tests
            // Seconds may have a fraction, but the zone is required, as Z or as an offset.
            EXPECT_TRUE(std::regex_match(r["createdAt"].get<std::string>(),
                                         std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d))")))
                << r["createdAt"];
        }
    };
    checkList();
    // Exit status 0 shows an orderly end; the next start opens the same database file.
    EXPECT_EQ(process->stop(), 0);
    start();
    checkList();
}

TEST_F(NetworkApiTest, BadRequestsAreRefusedWithAGermanErrorAndNotStored) {
    start();
    // The groups are text that is no JSON, JSON that is no object, fields that are missing or
    // blank, and fields of the wrong type. Message and link may be left out, but they may not hold
    // a number or a list.
    const char *bodies[] = {
        "kein json",
        "[1,2]",
        R"("artist")",
        "null",
        R"({"title":"T","requester":"R"})",
        R"({"artist":"   ","title":"T","requester":"R"})",
        R"({"artist":"A","title":"","requester":"R"})",
        R"({"artist":"A","title":"T"})",
        R"({"artist":"A","title":"T","requester":42})",
        R"({"artist":"A","title":"T","requester":"R","message":7})",
        R"({"artist":"A","title":"T","requester":"R","spotifyUrl":["x"]})",
    };
    for (const char *body : bodies) {
        const Answer a = post(api(), "/fm/api/requests", body);
        EXPECT_EQ(a.status, 400) << body;
        EXPECT_TRUE(isGermanError(a)) << body << " -> " << a.body;
    }
    const std::string longMessage(501, 'x');
    EXPECT_EQ(post(api(), "/fm/api/requests",
                   json{{"artist", "A"}, {"title", "T"}, {"requester", "R"}, {"message", longMessage}}.dump())
                  .status,
              400);
    // Refusal has to come before storing: after twelve bad requests the list is still empty.
    EXPECT_EQ(get(api(), "/fm/api/requests").doc(), json::array());
}

TEST_F(NetworkApiTest, MusicLinksResolveAgainstTheCatalogue) {
    start();
    struct Case {
        std::string url;
        int status;
        const char *artist;
    };
    // A link to a track that is not in the catalogue is 404. A text that is no track link is 400,
    // even when an album link carries a known id.
    const Case cases[] = {
        {"https://open.spotify.com/track/qehZVFlpSYQrDunn6RjYY5", 200, "Lena Sommerfeld"},
        {"https://open.spotify.com/track/qehZVFlpSYQrDunn6RjYY5?si=4f2a&context=x", 200, "Lena Sommerfeld"},
        {"spotify:track:0rockTrack0000000000001", 200, "Stahlwerk"},
        {"https://open.spotify.com/track/unknownTrack00000000000", 404, nullptr},
        {"spotify:track:unknownTrack00000000000", 404, nullptr},
        {"https://open.spotify.com/album/qehZVFlpSYQrDunn6RjYY5", 400, nullptr},
        {"Lena Sommerfeld Sonnenstrahl", 400, nullptr},
        {"", 400, nullptr},
    };
    for (const auto &c : cases) {
        const Answer a = get(api(), "/fm/api/spotify", {{"url", c.url}});
        EXPECT_EQ(a.status, c.status) << c.url;
        if (c.artist) {
            const json doc = a.doc();
            EXPECT_EQ(doc["artist"], c.artist);
            EXPECT_TRUE(doc["title"].is_string());
        } else {
            EXPECT_TRUE(isGermanError(a)) << c.url << " -> " << a.body;
        }
    }
    EXPECT_EQ(get(api(), "/fm/api/spotify").status, 400);
}

// Written out here and not taken from the program, so a city that is dropped or spelled
// differently there shows up as a 404.
const std::vector<std::string> allCityNames = {"Kiel",
                                               "Lübeck",
                                               "Flensburg",
                                               "Neumünster",
                                               "Norderstedt",
                                               "Husum",
                                               "Hamburg",
                                               "Harburg",
                                               "Bergedorf",
                                               "Wandsbek",
                                               "Rostock",
                                               "Schwerin",
                                               "Neubrandenburg",
                                               "Stralsund",
                                               "Greifswald",
                                               "Zingst",
                                               "Hannover",
                                               "Braunschweig",
                                               "Oldenburg",
                                               "Osnabrück",
                                               "Wolfsburg",
                                               "Göttingen",
                                               "Wilhelmshaven",
                                               "Bremen",
                                               "Bremerhaven",
                                               "Potsdam",
                                               "Cottbus",
                                               "Brandenburg an der Havel",
                                               "Frankfurt (Oder)",
                                               "Oranienburg",
                                               "Berlin",
                                               "Spandau",
                                               "Köpenick",
                                               "Köln",
                                               "Düsseldorf",
                                               "Dortmund",
                                               "Essen",
                                               "Bonn",
                                               "Duisburg",
                                               "Bochum",
                                               "Bielefeld",
                                               "Münster",
                                               "Aachen",
                                               "Magdeburg",
                                               "Halle",
                                               "Dessau",
                                               "Erfurt",
                                               "Jena",
                                               "Gera",
                                               "Weimar",
                                               "Suhl",
                                               "Dresden",
                                               "Leipzig",
                                               "Chemnitz",
                                               "Zwickau",
                                               "Görlitz",
                                               "Frankfurt",
                                               "Wiesbaden",
                                               "Kassel",
                                               "Darmstadt",
                                               "Offenbach",
                                               "Gießen",
                                               "Mainz",
                                               "Ludwigshafen",
                                               "Koblenz",
                                               "Trier",
                                               "Kaiserslautern",
                                               "Saarbrücken",
                                               "Neunkirchen",
                                               "Homburg",
                                               "Völklingen",
                                               "Stuttgart",
                                               "Freiburg",
                                               "Karlsruhe",
                                               "Mannheim",
                                               "Heidelberg",
                                               "Ulm",
                                               "Heilbronn",
                                               "München",
                                               "Nürnberg",
                                               "Oberstdorf",
                                               "Augsburg",
                                               "Würzburg",
                                               "Regensburg",
                                               "Ingolstadt",
                                               "Bayreuth",
                                               "Bamberg",
                                               "Passau"};

TEST_F(NetworkApiTest, BothWeatherEndpointsAgreeForEveryCity) {
    start();
    ASSERT_EQ(allCityNames.size(), 88u);
    // Weather is fixed per hour; should the hour turn during the test, compare again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Answer g = get(api(), "/fm/api/weather/germany");
        ASSERT_EQ(g.status, 200);
        const json germany = g.doc();
        const json cities = germany.at("cities");
        ASSERT_EQ(cities.size(), 23u);
        std::map<std::string, json> byName;
        for (const json &c : cities) {
            ASSERT_TRUE(c.at("name").is_string());
            ASSERT_TRUE(c.at("lat").is_number() && c.at("lon").is_number());
            for (const char *key : {"temp", "feelsLike", "humidity", "wind"})
                ASSERT_TRUE(c.at(key).is_number_integer()) << key;
            ASSERT_TRUE(c.at("description").is_string());
            ASSERT_TRUE(std::regex_match(c.at("color").get<std::string>(), std::regex("#[0-9A-F]{6}")));
            byName[c["name"]] = c;
        }
        EXPECT_EQ(byName.size(), 23u);

        bool sameHour = true;
        for (const auto &name : allCityNames) {
            const Answer a = get(api(), "/fm/api/weather", {{"city", name}});
            ASSERT_EQ(a.status, 200) << name;
            const json w = a.doc();
            for (const char *key : {"temp_c", "feels_like_c", "humidity", "wind_kph"})
                ASSERT_TRUE(w.at(key).is_number_integer()) << name << " " << key;
            ASSERT_TRUE(w.at("description").is_string());
            auto it = byName.find(name);
            // Cities that are not on the map are tested for their form alone; there is nothing to
            // compare them with.
            if (it == byName.end()) continue;
            // Different stamps mean that the hour turned between the two answers, so different
            // values would be no error. The comparison is broken off and starts again with a new
            // map.
            if (w["updatedAt"] != germany["updatedAt"]) {
                sameHour = false;
                break;
            }
            const json &c = it->second;
            EXPECT_EQ(w["temp_c"], c["temp"]) << name;
            EXPECT_EQ(w["feels_like_c"], c["feelsLike"]) << name;
            EXPECT_EQ(w["humidity"], c["humidity"]) << name;
            EXPECT_EQ(w["wind_kph"], c["wind"]) << name;
            EXPECT_EQ(w["description"], c["description"]) << name;
        }
        if (sameHour) break;
    }
    const Answer unknown = get(api(), "/fm/api/weather", {{"city", "Atlantis"}});
    EXPECT_EQ(unknown.status, 404);
    EXPECT_TRUE(isGermanError(unknown));
    EXPECT_EQ(get(api(), "/fm/api/weather").status, 400);
}

TEST_F(NetworkApiTest, LogoIsAPngImage) {
    start();
    const Answer a = get(stream(), "/fm-logo.png");
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.contentType, "image/png");
    // The signature takes 8 bytes, the length and name of the first chunk 8 more, and width and
    // height another 8; so the name stands at offset 12.
    ASSERT_GT(a.body.size(), 24u);
    EXPECT_EQ(a.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(a.body.substr(12, 4), "IHDR");
}

TEST_F(NetworkApiTest, FaultsApplyToTheNextRequestsOfAPathOnly) {
    start({"--fault-injection"});
    // Armed for two requests; the call to another path in between must not use one up, so the next
    // two still fail and the third succeeds.
    ASSERT_EQ(post(api(), "/_test/fault", R"({"path":"/fm/api/stations","status":503,"count":2})").status, 200);
    EXPECT_EQ(get(api(), "/fm/api/schedule").status, 200);  // another path is untouched
    for (int i = 0; i < 2; ++i) {
        const Answer a = get(api(), "/fm/api/stations");
        EXPECT_EQ(a.status, 503);
        EXPECT_TRUE(isGermanError(a));
    }
    EXPECT_EQ(get(api(), "/fm/api/stations").status, 200);

    // Without a status the answer keeps its 200 and just the body is broken. Without a count the
    // fault is used up by one request, as the next one shows.
    ASSERT_EQ(post(stream(), "/_test/fault", R"({"path":"/api/stream/statuses","notjson":true})").status, 200);
    Answer a = get(stream(), "/api/stream/statuses");
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(json::parse(a.body, nullptr, false).is_discarded()) << a.body;
    EXPECT_TRUE(get(stream(), "/api/stream/statuses").doc().is_object());

    // With notjson even the error body is broken, unlike the 503 above, which is a readable error.
    ASSERT_EQ(post(api(), "/_test/fault", R"({"path":"/fm/api/requests","status":500,"notjson":true})").status, 200);
    a = get(api(), "/fm/api/requests");
    EXPECT_EQ(a.status, 500);
    EXPECT_TRUE(json::parse(a.body, nullptr, false).is_discarded());

    ASSERT_EQ(post(api(), "/_test/fault", R"({"path":"/fm/api/weather/germany","delayMs":400})").status, 200);
    // Taken after arming and right before the request, so arming does not count towards the 400
    // ms. There is no upper limit, which a busy machine would break.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(get(api(), "/fm/api/weather/germany").status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 400ms);

    // Five are armed and none is used, so the 200 below can come just from the reset.
    ASSERT_EQ(post(api(), "/_test/fault", R"({"path":"/fm/api/schedule","status":404,"count":5})").status, 200);
    ASSERT_EQ(post(api(), "/_test/reset", "{}").status, 200);
    EXPECT_EQ(get(api(), "/fm/api/schedule").status, 200);

    // No path, no effect, a path without its slash, a status below 100, a count of zero, and no
    // object.
    for (const char *bad : {"{}", R"({"path":"/x"})", R"({"path":"x","status":500})", R"({"path":"/x","status":99})",
                            R"({"path":"/x","status":500,"count":0})", "[]"}) {
        const Answer refused = post(api(), "/_test/fault", bad);
        EXPECT_EQ(refused.status, 400) << bad;
        EXPECT_TRUE(isGermanError(refused)) << bad;
    }
}

// What a listener of a stream received: the answer's status and type and the bytes of its first
// `duration`. `midway`, when given, runs once after `midwayAfter` bytes.
struct Heard {
    int status = 0;
    std::string contentType;
    std::string bytes;
};
Heard listen(const std::string &base, const std::string &path, std::chrono::milliseconds duration,
             std::size_t midwayAfter = 0, const std::function<void()> &midway = nullptr) {
    httplib::Client client(base);
    client.set_read_timeout(5s);
    // The result of Get is not looked at: ending a stream from the callback counts as a cancelled
    // request, so what was heard is gathered here instead.
    Heard heard;
    const auto until = std::chrono::steady_clock::now() + duration;
    bool ranMidway = false;
    client.Get(
        path.c_str(), httplib::Headers{},
        [&](const httplib::Response &head) {
            heard.status = head.status;
            heard.contentType = head.get_header_value("Content-Type");
            return true;
        },
        [&](const char *data, std::size_t size) {
            heard.bytes.append(data, size);
            if (midway && !ranMidway && heard.bytes.size() >= midwayAfter) {
                ranMidway = true;
                // Runs between two pieces on the receiving thread, so the connection is still open
                // while a fault is armed for it.
                midway();
            }
            // The time is looked at when a piece arrives, so a duration of 0 ends after the first
            // piece: enough to learn the status.
            return std::chrono::steady_clock::now() < until;
        });
    return heard;
}

// The fake mount's bytes count on from the byte before; noise in their place breaks the count and
// never holds 0xFF. Splits what was heard into stretches of each.
struct Stretch {
    bool counting;
    std::size_t size;
};
std::vector<Stretch> stretches(const std::string &bytes) {
    std::vector<Stretch> out;
    // Unsigned bytes, so that the step from 255 to 0 counts on through the cast.
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
    // First pass: neighbours with the same mark form a stretch. Looking ahead as well as back lets
    // the first byte of a run count: in 90, 7, 8, 9 the 7 does not follow 90, but 8 follows it.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A byte counts on when it follows the byte before or comes before the next one by one.
        const bool counting = (i > 0 && b[i] == static_cast<unsigned char>(b[i - 1] + 1)) ||
                              (i + 1 < bytes.size() && b[i + 1] == static_cast<unsigned char>(b[i] + 1));
        if (out.empty() || out.back().counting != counting) out.push_back({counting, 0});
        ++out.back().size;
    }
    // Noise counts on by chance now and then, for a byte or two: such stretches are noise.
    std::vector<Stretch> merged;
    for (const Stretch &st : out) {
        // Counting runs shorter than 16 are marked as noise and joined with their neighbours:
        // noise of 900, a chance run of 2 and noise of 700 become one stretch of 1,602.
        const Stretch s{st.counting && st.size >= 16, st.size};
        if (!merged.empty() && merged.back().counting == s.counting)
            merged.back().size += s.size;
        else
            merged.push_back(s);
    }
    return merged;
}

bool noiseHoldsNoFrameStart(const std::string &bytes) {
    // Just the noise stretches are searched, as counting bytes hold 0xFF once in every 256. Where
    // none is left, find returns npos, which lies beyond the end of the stretch and so passes.
    std::size_t at = 0;
    for (const Stretch &s : stretches(bytes)) {
        if (!s.counting && bytes.find('\xFF', at) < at + s.size) return false;
        at += s.size;
    }
    return true;
}

// The relay of the stream server's mounts passes a mount on byte for byte, and the stream faults
// armed for it apply: 404 for a while, noise at the start of a connection or inside a running one,
// and a byte rate cap.
TEST_F(NetworkApiTest, TheStreamRelayPassesAMountOnAndItsStreamFaultsApply) {
    start({"--fault-injection", "--stream-front"});
    const json stations = get(api(), "/fm/api/stations").doc();
    EXPECT_EQ(stations["stations"][1]["streamUrl"], stream() + "/rock.mp3") << "the station list leads to the relay";
    auto arm = [&](const char *fault) {
        const Answer a = post(stream(), "/_test/stream-fault", fault);
        ASSERT_EQ(a.status, 200) << a.body;
    };

    Heard heard = listen(stream(), "/rock.mp3", 500ms);
    EXPECT_EQ(heard.status, 200);
    EXPECT_EQ(heard.contentType, "audio/mpeg");
    // One piece of the fake mount at least, or the single stretch below would prove little.
    ASSERT_GE(heard.bytes.size(), 1600u);
    EXPECT_EQ(stretches(heard.bytes).size(), 1u) << "unchanged";
    EXPECT_EQ(get(stream(), "/jazz.mp3").status, 404) << "a mount the stream server does not have";
    auto lastConnection = [&] {
        const json list = get(stream(), "/_test/stream-connections").doc();
        // The newest connection stands last; null when there has been none.
        return list["connections"].empty() ? json() : list["connections"].back();
    };
    {
        SCOPED_TRACE("the relay stamps each connection with the time its first byte was live");
        const json c = lastConnection();
        EXPECT_EQ(c["mount"], "/rock.mp3");
        EXPECT_EQ(c["bytesPerSecond"], 16000.0) << "from the stream server's icy-br";
        // The relay may have sent bytes that the listener no longer read, so its count can be
        // higher but not lower.
        EXPECT_GE(c["bytes"].get<std::size_t>(), heard.bytes.size());
        EXPECT_EQ(c["noiseBytes"], 0);
        // The fake mount starts sending when asked, so its first byte is live no earlier than the
        // connection opened; the stamp is a bound from above and never earlier than that.
        ASSERT_TRUE(c["liveStart"].is_number());
        EXPECT_GE(c["liveStart"].get<double>(), c["opened"].get<double>() - 0.01);
    }

    {
        SCOPED_TRACE("404 for a second");
        arm(R"({"mount":"/rock.mp3","fault":"404","seconds":1})");
        const Answer refused = get(stream(), "/rock.mp3");
        EXPECT_EQ(refused.status, 404);
        EXPECT_TRUE(isGermanError(refused));
        // The end of the fault is waited for in short tries and not with one fixed pause; the
        // deadline keeps a fault that stays from hanging the test.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (listen(stream(), "/rock.mp3", 0ms).status != 200 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(100ms);
        EXPECT_EQ(listen(stream(), "/rock.mp3", 0ms).status, 200) << "the fault ends";
    }
    {
        SCOPED_TRACE("noise at the start of the next connection");
        // 0.6 seconds at 16,000 bytes are about 9,600 bytes of noise, well within the 1.5 seconds
        // heard, so real bytes follow it in the same connection.
        arm(R"({"mount":"/rock.mp3","fault":"garbage","at":"start","seconds":0.6})");
        heard = listen(stream(), "/rock.mp3", 1500ms);
        const auto parts = stretches(heard.bytes);
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_FALSE(parts[0].counting);
        EXPECT_GE(parts[0].size, 1600u);
        EXPECT_TRUE(parts[1].counting);
        EXPECT_TRUE(noiseHoldsNoFrameStart(heard.bytes));
        const json c = lastConnection();
        EXPECT_GE(c["noiseBytes"].get<std::size_t>(), parts[0].size) << "the stamp counts the noise it sent";
        EXPECT_LT(c["noiseBytes"].get<std::size_t>(), c["bytes"].get<std::size_t>());
        // Without a count the fault serves one connection, so the next listener gets unchanged
        // bytes from the start.
        EXPECT_EQ(stretches(listen(stream(), "/rock.mp3", 300ms).bytes).size(), 1u) << "one connection only";
    }
    {
        SCOPED_TRACE("noise inside a running stream");
        // After 3,200 bytes, two pieces or about 0.2 seconds, the fault is armed on the open
        // stream. Its 0.6 seconds end well before the 2 seconds do, which gives real bytes, noise
        // and real bytes again.
        heard = listen(stream(), "/rock.mp3", 2000ms, 3200,
                       [&] { arm(R"({"mount":"/rock.mp3","fault":"garbage","seconds":0.6})"); });
        const auto parts = stretches(heard.bytes);
        ASSERT_EQ(parts.size(), 3u);
        EXPECT_TRUE(parts[0].counting);
        EXPECT_FALSE(parts[1].counting);
        EXPECT_GE(parts[1].size, 1600u);
        EXPECT_TRUE(parts[2].counting);
        EXPECT_TRUE(noiseHoldsNoFrameStart(heard.bytes));
    }
    {
        SCOPED_TRACE("a slow link");
        arm(R"({"mount":"/rock.mp3","fault":"slow","bytesPerSecond":4000})");
        // 1.5 seconds at 4,000 bytes are 6,000; the limit of 8,000 leaves some room above that,
        // while an uncapped stream would bring about 24,000.
        heard = listen(stream(), "/rock.mp3", 1500ms);
        EXPECT_GT(heard.bytes.size(), 0u);
        // An upper bound only: a busy machine gives less, never more.
        EXPECT_LE(heard.bytes.size(), 4000u * 2) << "the stream itself sends 16 kB a second";
        EXPECT_EQ(stretches(heard.bytes).size(), 1u);
        ASSERT_EQ(post(stream(), "/_test/reset", "{}").status, 200);
        // A third of what an uncapped stream brings in this time, so a busy machine still passes.
        EXPECT_GE(listen(stream(), "/rock.mp3", 1500ms).bytes.size(), 8000u) << "reset lifts the cap";
    }

    // An empty object, a mount without its slash, an unknown fault, a slow link without a rate,
    // negative seconds, and a start given for a fault that is no noise.
    for (const char *bad :
         {"{}", R"({"mount":"rock.mp3","fault":"404"})", R"({"mount":"/rock.mp3","fault":"loud"})",
          R"({"mount":"/rock.mp3","fault":"slow"})", R"({"mount":"/rock.mp3","fault":"404","seconds":-1})",
          R"({"mount":"/rock.mp3","fault":"404","at":"start"})"}) {
        const Answer refused = post(stream(), "/_test/stream-fault", bad);
        EXPECT_EQ(refused.status, 400) << bad;
        EXPECT_TRUE(isGermanError(refused)) << bad;
    }
}

TEST_F(NetworkApiTest, CutDropsAStationsSourceThroughTheAdminInterface) {
    start({"--fault-injection"});
    Answer a = post(api(), "/_test/cut", R"({"station":"rock"})");
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(icecast.killed(), std::vector<std::string>{"/rock.mp3"});
    // jazz is in the station list but not among the live ones, and nirgendwo is no station at all;
    // both are 404, while a body without a station is 400.
    EXPECT_EQ(post(api(), "/_test/cut", R"({"station":"jazz"})").status, 404);
    EXPECT_EQ(post(api(), "/_test/cut", R"({"station":"nirgendwo"})").status, 404);
    EXPECT_EQ(post(api(), "/_test/cut", R"({})").status, 400);
    // The program is stopped first, so that the log is complete when it is searched.
    process->stop();
    EXPECT_EQ(stderrText().find(adminPassword), std::string::npos) << "the admin password must never be logged";
}

TEST_F(NetworkApiTest, TestPathsDoNotExistWithoutTheFlag) {
    start();
    // One of these bodies is a fault that would be valid with the flag. The last line of the test
    // asks for that same station list and gets 200, so nothing was armed.
    for (const char *path : {"/_test/fault", "/_test/stream-fault", "/_test/reset", "/_test/cut"}) {
        EXPECT_EQ(post(api(), path, R"({"path":"/fm/api/stations","status":503})").status, 404) << path;
        EXPECT_EQ(post(stream(), path, R"({"station":"pop"})").status, 404) << path;
    }
    EXPECT_EQ(get(stream(), "/_test/stream-connections").status, 404);
    EXPECT_TRUE(icecast.killed().empty());
    EXPECT_EQ(get(api(), "/fm/api/stations").status, 200);
}

TEST_F(NetworkApiTest, CommandLineIsCheckedAndHelpIsOffered) {
    NetworkProcess help({"--help"}, dir / "stderr.log");
    EXPECT_EQ(help.waitExit(), 0);
    NetworkProcess missing({"--api-port", "0"}, dir / "stderr.log");
    EXPECT_EQ(missing.waitExit(), 2);
    // The rest of this command line is complete, so the port above 65535 is what is refused, and
    // the log has to name the value.
    NetworkProcess badPort({"--api-port", "70000", "--stream-port", "0", "--icecast-url", "http://127.0.0.1:1", "--db",
                            (dir / "x.db").string()},
                           dir / "stderr.log");
    EXPECT_EQ(badPort.waitExit(), 2);
    EXPECT_NE(stderrText().find("70000"), std::string::npos);
}

}  // namespace
