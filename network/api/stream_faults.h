// Faults on the audio streams themselves (only with --fault-injection), applied by the stream
// server's relay of the Icecast mounts (GET /<station>.mp3 on the stream server):
//
// - notFound: requests for the mount answer 404 while the fault lasts;
// - garbage: the bytes sent are replaced by noise while the fault lasts, on every connection that
//   is open then (garbage inside a running stream, or at the start of one that opens meanwhile);
//   with `perConnection`, each of the next `count` connections instead begins with `seconds` of
//   noise counted from its own start, whenever it opens;
// - slow: every connection of the mount gets at most `bytesPerSecond` while the fault lasts.
//
// A fault starts `afterSeconds` after it is armed and lasts `seconds` (0: until /_test/reset).
// Noise never holds the byte 0xFF, so no decoder finds a frame start in it (MPEG audio and ADTS
// frames both begin with eleven or twelve set bits).
//
// Times are passed in, so the board runs on any clock. Thread safety: all members of
// StreamFaultBoard may be called from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tamsel::network {

using StreamClock = std::chrono::steady_clock;

enum class StreamFaultKind { notFound, garbage, slow };

struct StreamFault {
    StreamFaultKind kind = StreamFaultKind::notFound;
    std::chrono::milliseconds after{0};
    std::chrono::milliseconds duration{0};  // 0: until reset
    std::size_t bytesPerSecond = 0;         // slow only
    bool perConnection = false;             // garbage only: at the start of each new connection
    int count = 1;                          // perConnection: for this many connections
};

// Reads {"mount":"/rock.mp3", "fault":"404"|"garbage"|"slow", "seconds":N, "afterSeconds":N,
// "bytesPerSecond":N, "at":"start", "count":N}. Returns the fault and its mount, or a German error.
struct StreamFaultRequest {
    std::string mount;
    StreamFault fault;
    std::string error;  // non-empty when the body was refused
};
StreamFaultRequest parseStreamFaultRequest(const std::string &body);

// Replaces `size` bytes with noise that holds no 0xFF; `state` carries the generator between calls.
void fillWithNoise(char *data, std::size_t size, std::uint64_t &state);

class StreamFaultBoard {
public:
    void arm(const std::string &mount, const StreamFault &fault, StreamClock::time_point now);
    void clear();

    bool notFound(const std::string &mount, StreamClock::time_point now);
    // For a connection that opens now: how long its start is noise (zero: none). Counts down the
    // fault's connections.
    std::chrono::milliseconds garbageAtConnect(const std::string &mount, StreamClock::time_point now);
    bool garbage(const std::string &mount, StreamClock::time_point now);
    // The lowest byte rate armed for now; none when the mount is not slowed.
    std::optional<std::size_t> rateCap(const std::string &mount, StreamClock::time_point now);

private:
    struct Armed {
        StreamFault fault;
        StreamClock::time_point from;
        std::optional<StreamClock::time_point> until;
    };
    // The faults of the mount that are on at `now`; drops the ones that are over.
    std::vector<Armed *> active(const std::string &mount, StreamClock::time_point now);

    std::mutex _mutex;
    std::map<std::string, std::vector<Armed>> _faults;
};

}  // namespace tamsel::network
