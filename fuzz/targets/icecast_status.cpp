// The stream server's status document as the local network's status server reads it, and the
// statuses answer it builds from it.
#include "icecast_status.h"
#include "fuzz_support.h"
#include "stations.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace tamsel::network;
    const nlohmann::json doc = nlohmann::json::parse(tamsel::fuzz::viewOf(data, size), nullptr, false);
    if (doc.is_discarded()) return 0;
    std::map<std::string, MountStatus> mounts;
    try {
        mounts = parseIcecastStatus(doc);
    } catch (const std::exception &) {
        return 0;  // refused: the status server answers 502
    }
    for (const auto &[mount, status] : mounts) {
        TAMSEL_FUZZ_CHECK(!mount.empty() && mount[0] == '/');
        for (const auto *text : {&status.streamTitle, &status.artist, &status.title})
            if (*text) TAMSEL_FUZZ_CHECK(!(*text)->empty());
    }
    static const std::vector<StationInfo> stations = networkStations(nullptr);
    StatusBuilder builder{SimulatedAudience(true)};
    const auto answer = builder.build(stations, mounts, fromMs(1'797'000'000'000));
    (void)answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return 0;
}
