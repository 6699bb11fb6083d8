// The stream side of the local network, end to end: Icecast with the generated music, one source
// per live station, and tamsel-network reading Icecast's status. Each test starts the whole
// network on free loopback ports through network/start and stops it again.
#include "local_network.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using tamsel::testing::httpGet;
using tamsel::testing::httpPost;
using tamsel::testing::LocalNetwork;
using tamsel::testing::LocalNetworkOptions;
using Json = nlohmann::json;

namespace {

const std::vector<std::string> kLiveStations = {"pop", "rock", "schlager", "live", "remix"};

int portOf(const std::string &base) { return std::atoi(base.substr(base.rfind(':') + 1).c_str()); }

int connectLoopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A listener of one station's stream that asks for in-band titles, as radio players do. It stays
// connected (and counted by the server) until destroyed.
class StreamListener {
public:
    explicit StreamListener(const std::string &url) {
        const std::string prefix = "http://127.0.0.1:";
        const auto slash = url.find('/', prefix.size());
        _fd = connectLoopback(std::atoi(url.substr(prefix.size(), slash - prefix.size()).c_str()));
        if (_fd < 0) return;
        const std::string request = "GET " + url.substr(slash) + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" +
                                    "Icy-MetaData: 1\r\nUser-Agent: tamsel-test\r\n\r\n";
        send(_fd, request.data(), request.size(), MSG_NOSIGNAL);
    }
    ~StreamListener() {
        if (_fd >= 0) close(_fd);
    }

    // Reads the answer's head, the first audio block and the title block after it.
    bool readFirstBlock(std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (_head.empty() || _buffer.size() < needed()) {
            if (!receive(deadline)) return false;
            if (_head.empty()) {
                const auto end = _buffer.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                _head = _buffer.substr(0, end);
                _buffer.erase(0, end + 4);
                status = std::atoi(_head.c_str() + _head.find(' ') + 1);
                contentType = header("content-type");
                metaint = std::atoi(header("icy-metaint").c_str());
                if (metaint <= 0) return false;
            }
        }
        audio = _buffer.substr(0, metaint);
        const size_t metaLength = static_cast<unsigned char>(_buffer[metaint]) * 16;
        const std::string meta = _buffer.substr(metaint + 1, metaLength);
        const std::string key = "StreamTitle='";
        if (const auto at = meta.find(key); at != std::string::npos)
            streamTitle = meta.substr(at + key.size(), meta.find("';", at) - at - key.size());
        return true;
    }

    // Reads and drops audio until the server closes the connection; false if it stays open.
    bool waitForEnd(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (receive(deadline)) _buffer.clear();
        return _closed;
    }

    int status = 0;
    std::string contentType;
    int metaint = 0;
    std::string audio;
    std::string streamTitle;

private:
    size_t needed() const {
        if (metaint <= 0 || _buffer.size() <= static_cast<size_t>(metaint)) return metaint + 1;
        return metaint + 1 + static_cast<unsigned char>(_buffer[metaint]) * 16;
    }

    bool receive(std::chrono::steady_clock::time_point deadline) {
        if (_fd < 0 || _closed) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{_fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char chunk[16384];
        const ssize_t n = recv(_fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            _closed = true;
            return false;
        }
        _buffer.append(chunk, static_cast<size_t>(n));
        return true;
    }

    std::string header(const std::string &name) const {
        std::string lower = _head;
        for (auto &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto at = lower.find("\r\n" + name + ":");
        if (at == std::string::npos) return {};
        auto start = at + name.size() + 3;
        while (start < _head.size() && _head[start] == ' ') ++start;
        return _head.substr(start, _head.find("\r\n", start) - start);
    }

    int _fd = -1;
    bool _closed = false;
    std::string _head;
    std::string _buffer;
};

struct MpegRun {
    int frames = 0;   // consecutive MPEG-1 Layer III frames found
    int bitrate = 0;  // kbit/s of the first of them
    int samplerate = 0;
};

// Finds the first frame header and follows the chain of frames from it, each frame's length
// given by its own header; random bytes do not form such a chain.
MpegRun mpegFrames(const std::string &bytes) {
    static const int kBitrates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kRates[4] = {44100, 48000, 32000, 0};
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
    for (size_t start = 0; start + 4 <= bytes.size(); ++start) {
        MpegRun run;
        size_t at = start;
        while (at + 4 <= bytes.size()) {
            const bool mpeg1Layer3 = b[at] == 0xFF && (b[at + 1] & 0xFE) == 0xFA;
            const int bitrate = kBitrates[b[at + 2] >> 4];
            const int rate = kRates[(b[at + 2] >> 2) & 3];
            if (!mpeg1Layer3 || bitrate == 0 || rate == 0) break;
            if (run.frames == 0) {
                run.bitrate = bitrate;
                run.samplerate = rate;
            }
            ++run.frames;
            at += 144 * bitrate * 1000 / rate + ((b[at + 2] >> 1) & 1);
        }
        if (run.frames >= 3) return run;
    }
    return {};
}

// A text field of a status; "" when it is missing or null (no title yet).
std::string textOf(const Json &status, const char *key) {
    const auto it = status.find(key);
    return it != status.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool onAir(const Json &statuses, const std::string &id) { return statuses.contains(id) && statuses.at(id).is_object(); }

Json getJson(const std::string &url) {
    const auto r = httpGet(url);
    if (r.status != 200) return Json();
    return Json::parse(r.body, nullptr, false);
}

std::map<std::string, std::set<std::string>> catalogueTitles() {
    std::ifstream in(tamsel::testing::sourceDirectory() + "/network/content/catalogue.json");
    const Json catalogue = Json::parse(in);
    std::map<std::string, std::set<std::string>> titles;
    for (const auto &station : catalogue["stations"])
        for (const auto &track : station["tracks"])
            titles[station["id"]].insert(track["artist"].get<std::string>() + " - " +
                                         track["title"].get<std::string>());
    return titles;
}

// Polls the statuses until `done` holds for them, for at most `timeout` of real time (the servers
// run in real time; there is nothing virtual to advance).
bool waitForStatuses(const std::string &streamBase, std::chrono::milliseconds timeout,
                     const std::function<bool(const Json &)> &done) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const Json statuses = getJson(streamBase + "/api/stream/statuses");
        if (statuses.is_object() && done(statuses)) return true;
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

std::unique_ptr<LocalNetwork> startNetwork(LocalNetworkOptions options = {}) {
    std::string error;
    auto net = LocalNetwork::start(options, &error);
    EXPECT_NE(net, nullptr) << error;
    return net;
}

}  // namespace

TEST(LocalNetworkStreams, EveryLiveStationStreamsMpegAudioAndTheStatusesShowItsListenerAndTitle) {
    auto net = startNetwork();
    ASSERT_TRUE(net);
    ASSERT_FALSE(net->icecastBase().empty()) << net->log();

    const Json stations = getJson(net->apiBase() + "/fm/api/stations");
    ASSERT_TRUE(stations.contains("stations")) << stations.dump();
    std::map<std::string, std::string> urls;
    for (const auto &s : stations["stations"]) urls[s.value("id", "")] = s.value("streamUrl", "");

    const Json before = getJson(net->streamBase() + "/api/stream/statuses");
    std::map<std::string, std::unique_ptr<StreamListener>> listeners;
    for (const auto &id : kLiveStations) {
        SCOPED_TRACE(id);
        ASSERT_EQ(urls[id], net->icecastBase() + "/" + id + ".mp3");
        auto listener = std::make_unique<StreamListener>(urls[id]);
        ASSERT_TRUE(listener->readFirstBlock()) << "no stream from " << urls[id];
        EXPECT_EQ(listener->status, 200);
        EXPECT_EQ(listener->contentType, "audio/mpeg");
        const MpegRun run = mpegFrames(listener->audio);
        EXPECT_GE(run.frames, 20) << "the first " << listener->audio.size() << " bytes are no MPEG audio";
        EXPECT_EQ(run.bitrate, 128);
        EXPECT_EQ(run.samplerate, 44100);
        listeners[id] = std::move(listener);
    }

    // Icecast counts a new listener a moment after it connected.
    Json after;
    EXPECT_TRUE(waitForStatuses(net->streamBase(), 10s,
                                [&](const Json &statuses) {
                                    after = statuses;
                                    // A source that just connected has no title until its first metadata update
                                    // arrives.
                                    for (const auto &id : kLiveStations)
                                        if (!onAir(statuses, id) || statuses.at(id).value("listeners", 0) < 1 ||
                                            textOf(statuses.at(id), "stream_title").empty())
                                            return false;
                                    return true;
                                }))
        << "not every listener was counted, or a title is missing: " << after.dump();
    const auto titles = catalogueTitles();
    for (const auto &id : kLiveStations) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(onAir(after, id)) << after.dump();
        const Json &status = after[id];
        EXPECT_GE(status.value("listeners", 0), 1);
        EXPECT_GE(status.value("listeners_peak", 0), status.value("listeners", 0));
        EXPECT_EQ(status.value("bitrate", 0), 128);
        EXPECT_EQ(status.value("samplerate", 0), 44100);
        EXPECT_EQ(status.value("channels", 0), 2);
        EXPECT_EQ(status.value("server_type", ""), "audio/mpeg");
        const std::string title = textOf(status, "stream_title");
        EXPECT_EQ(title, textOf(status, "artist") + " - " + textOf(status, "title"));
        EXPECT_TRUE(titles.at(id).count(title)) << title << " is not one of the station's tracks";
        // The title in the stream is the one the statuses show (byte for byte, umlauts included),
        // unless the track changed between the two status reads.
        const std::string earlier = onAir(before, id) ? textOf(before.at(id), "stream_title") : "";
        EXPECT_TRUE(listeners[id]->streamTitle == title || listeners[id]->streamTitle == earlier)
            << "in the stream: " << listeners[id]->streamTitle << ", in the statuses: " << title;
    }
}

TEST(LocalNetworkStreams, ACutStationGoesOffTheAirAndComesBackAfterTheRestartDelay) {
    LocalNetworkOptions options;
    options.sourceRestartDelay = 2;
    auto net = startNetwork(options);
    ASSERT_TRUE(net);
    const std::string rockUrl = net->icecastBase() + "/rock.mp3";
    StreamListener listener(rockUrl);
    ASSERT_TRUE(listener.readFirstBlock());

    const auto cut = httpPost(net->apiBase() + "/_test/cut", R"({"station":"rock"})");
    ASSERT_EQ(cut.status, 200) << cut.body;

    EXPECT_TRUE(listener.waitForEnd(10s)) << "the listener of the cut station is still served";
    bool othersOnAir = true;
    EXPECT_TRUE(waitForStatuses(net->streamBase(), 5s, [&](const Json &statuses) {
        othersOnAir = onAir(statuses, "pop") && onAir(statuses, "remix");
        return statuses.contains("rock") && statuses.at("rock").is_null();
    })) << "the cut station never went off the air";
    EXPECT_TRUE(othersOnAir);

    EXPECT_TRUE(waitForStatuses(net->streamBase(), 30s, [](const Json &statuses) { return onAir(statuses, "rock"); }))
        << "the cut station did not come back:\n"
        << net->log();
    StreamListener again(rockUrl);
    ASSERT_TRUE(again.readFirstBlock());
    EXPECT_GE(mpegFrames(again.audio).frames, 20);
}

// Icecast 2.4 now and then crashes in its first moments (a client counted before its statistics
// exist); network/start then starts it again on a fresh port. A stand-in that crashes on its first
// start and runs the real Icecast after that shows it.
TEST(LocalNetworkStart, AnIcecastThatCrashesWhileStartingIsStartedAgainOnAFreshPort) {
    std::string realIcecast;
    std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
    for (std::string dir; realIcecast.empty() && std::getline(path, dir, ':');)
        if (!dir.empty() && access((dir + "/icecast2").c_str(), X_OK) == 0) realIcecast = dir + "/icecast2";
    ASSERT_FALSE(realIcecast.empty()) << "icecast2 is not installed";

    std::string dir = (std::filesystem::temp_directory_path() / "tamsel-test-icecast-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string crashed = dir + "/crashed";
    {
        std::ofstream standIn(dir + "/icecast2");
        standIn << "#!/bin/sh\n"
                << "if [ ! -e '" << crashed << "' ]; then : > '" << crashed << "'; kill -SEGV $$; fi\n"
                << "exec '" << realIcecast << "' \"$@\"\n";
    }
    std::filesystem::permissions(dir + "/icecast2", std::filesystem::perms::owner_all);

    LocalNetworkOptions options;
    options.environment = {"PATH=" + dir + ":" + std::getenv("PATH")};
    auto net = startNetwork(options);
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(net);
    const std::string log = net->log();
    EXPECT_NE(log.find("attempt 1 of 3 failed: Icecast did not come up (it ended after"), std::string::npos) << log;
    EXPECT_NE(log.find("killed by SIGSEGV"), std::string::npos) << log;
    const std::string starting = "starting Icecast on ";
    const auto first = log.find(starting);
    const auto second = log.find(starting, first + 1);
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_NE(log.substr(first, log.find('\n', first) - first), log.substr(second, log.find('\n', second) - second))
        << "the same port again";
    EXPECT_NE(log.find(starting + net->icecastBase(), second), std::string::npos) << log;

    StreamListener listener(net->icecastBase() + "/pop.mp3");
    ASSERT_TRUE(listener.readFirstBlock());
    EXPECT_GE(mpegFrames(listener.audio).frames, 20);
}

// Icecast ending while the network runs (a crash, an administrator's restart) does not end the
// network: it is started again on the same port, so the addresses the app knows stay valid, and
// the stations come back on air without anyone restarting anything. Its orderly shutdown ends every
// source the way a cut does; that is no cut, so no station waits out the off-air time.
TEST(LocalNetworkStart, IcecastEndingIsStartedAgainInPlaceAndTheStationsComeBackAtOnce) {
    LocalNetworkOptions options;
    options.sourceRestartDelay = 60;  // far longer than the wait below
    auto net = startNetwork(options);
    ASSERT_TRUE(net);
    pid_t icecast = 0;
    for (pid_t pid : net->processGroup()) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "icecast2") icecast = pid;
    }
    ASSERT_GT(icecast, 0) << "no Icecast in the network's process group";
    ASSERT_EQ(kill(icecast, SIGTERM), 0);

    EXPECT_TRUE(waitForStatuses(net->streamBase(), 30s,
                                [](const Json &statuses) {
                                    for (const auto &id : kLiveStations)
                                        if (!onAir(statuses, id)) return false;
                                    return true;
                                }))
        << "the stations did not come back:\n"
        << net->log();
    ASSERT_EQ(kill(net->pid(), 0), 0) << "network/start ended:\n" << net->log();
    const std::string log = net->log();
    EXPECT_NE(log.find("Icecast stopped (exit status 0); starting it again on " + net->icecastBase()),
              std::string::npos)
        << log;
    StreamListener listener(net->icecastBase() + "/pop.mp3");
    ASSERT_TRUE(listener.readFirstBlock());
    EXPECT_GE(mpegFrames(listener.audio).frames, 20);
}

// The generated music: every catalogue track is an MP3 of the catalogue's length whose tag names
// the catalogue's artist and title (the source sends the title from the tag, the link resolution
// reports the length from the catalogue), and every live station plays all its tracks.
TEST(LocalNetworkMusic, EveryCatalogueTrackIsATaggedMp3OfItsLengthInItsStationsPlaylist) {
    std::ifstream in(tamsel::testing::sourceDirectory() + "/network/content/catalogue.json");
    const Json catalogue = Json::parse(in);
    const std::filesystem::path music = tamsel::testing::binaryDirectory() + "/network/music";
    std::set<std::string> ids;
    for (const auto &station : catalogue["stations"]) {
        const std::string sid = station["id"];
        SCOPED_TRACE(sid);
        std::ifstream playlistFile(music / (sid + ".m3u"));
        std::vector<std::string> playlist;
        for (std::string line; std::getline(playlistFile, line);)
            if (!line.empty()) playlist.push_back(line);
        ASSERT_GE(station["tracks"].size(), 6u);
        ASSERT_EQ(playlist.size(), station["tracks"].size());
        for (size_t i = 0; i < station["tracks"].size(); ++i) {
            const Json &track = station["tracks"][i];
            const std::string id = track["id"];
            SCOPED_TRACE(id);
            EXPECT_EQ(id.size(), 22u);
            EXPECT_EQ(id.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
                      std::string::npos);
            EXPECT_TRUE(ids.insert(id).second) << "duplicate id";
            EXPECT_EQ(playlist[i], (music / sid / (id + ".mp3")).string());

            std::ifstream file(playlist[i], std::ios::binary);
            std::ostringstream content;
            content << file.rdbuf();
            const std::string bytes = content.str();
            ASSERT_GT(bytes.size(), 10u) << "missing " << playlist[i];
            ASSERT_EQ(bytes.substr(0, 3), "ID3");
            const size_t tagSize =
                10 + ((bytes[6] & 0x7F) << 21 | (bytes[7] & 0x7F) << 14 | (bytes[8] & 0x7F) << 7 | (bytes[9] & 0x7F));
            const std::string tag = bytes.substr(0, tagSize);
            for (const char *key : {"artist", "title"})
                EXPECT_NE(tag.find(track[key].get<std::string>()), std::string::npos) << key << " not in the tag";
            const MpegRun run = mpegFrames(bytes.substr(tagSize));
            const double seconds = run.frames * 1152.0 / 44100.0;
            const int expected = track["seconds"];
            EXPECT_GE(expected, 30);
            EXPECT_LE(expected, 90);
            EXPECT_NEAR(seconds, expected, 1.0) << "frames " << run.frames;
        }
    }
}

class LocalNetworkStop : public ::testing::TestWithParam<int> {};

TEST_P(LocalNetworkStop, StopsEveryPartAndKeepsItsPasswordsPrivate) {
    auto net = startNetwork();
    ASSERT_TRUE(net);
    const auto pids = net->processGroup();
    EXPECT_GE(pids.size(), 8u) << "script, Icecast, five sources and tamsel-network";
    const int icecastPort = portOf(net->icecastBase());
    ASSERT_GT(icecastPort, 0);

    // Passwords live in owner-only files of an owner-only folder.
    const std::filesystem::path runtime = net->runtimeDir();
    ASSERT_TRUE(std::filesystem::is_directory(runtime)) << net->log();
    struct stat st {};
    ASSERT_EQ(stat(runtime.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::vector<std::string> secrets;
    for (const auto &entry : std::filesystem::directory_iterator(runtime)) {
        const std::string name = entry.path().filename();
        if (name.find(".xml") == std::string::npos && name != "icecast-admin" && name != "source-password") continue;
        ASSERT_EQ(stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    for (const char *name : {"icecast-admin", "source-password"}) {
        std::ifstream in(runtime / name);
        std::string line;
        while (std::getline(in, line))
            if (line.size() >= 16) secrets.push_back(line);
    }
    ASSERT_EQ(secrets.size(), 2u) << "an admin and a source password";

    EXPECT_TRUE(net->stop(GetParam())) << "parts outlived the script:\n" << net->log();
    for (const pid_t pid : pids) EXPECT_NE(kill(pid, 0), 0) << "pid " << pid << " still runs";
    EXPECT_FALSE(std::filesystem::exists(runtime));
    const int fd = connectLoopback(icecastPort);
    EXPECT_LT(fd, 0) << "Icecast still answers";
    if (fd >= 0) close(fd);
    const std::string log = net->log();
    for (const auto &secret : secrets) EXPECT_EQ(log.find(secret), std::string::npos) << "a password was logged";
}

INSTANTIATE_TEST_SUITE_P(Signals, LocalNetworkStop, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto &param) { return param.param == SIGTERM ? "SIGTERM" : "SIGINT"; });
