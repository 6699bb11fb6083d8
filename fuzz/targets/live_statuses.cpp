// The stream statuses document: one member per station id.
#include "fuzz_support.h"
#include "live/live_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace tamsel;
    const auto result = parseStatuses(fuzz::jsonBodyOf(data, size));
    TAMSEL_FUZZ_CHECK((result.kind == result.failed) == !result.error.isEmpty());
    if (result.kind != result.ok) TAMSEL_FUZZ_CHECK(result.value.empty());
    // Within the limits, each id once, and counts never negative.
    TAMSEL_FUZZ_CHECK(result.value.size() <= kMaxJsonMembers);
    TAMSEL_FUZZ_CHECK(indexStatuses(result.value).size() == qsizetype(result.value.size()));
    for (const StatusEntry &entry : result.value) {
        if (!entry.status) continue;
        const LiveStatus &status = *entry.status;
        TAMSEL_FUZZ_CHECK(status.listeners >= 0 && status.listeners <= kMaxListeners);
        TAMSEL_FUZZ_CHECK(status.bitrate >= 0 && status.bitrate <= kMaxBitrate);
        // Placeholder texts never come through.
        for (const auto *text : {&status.streamTitle, &status.artist, &status.title, &status.serverType})
            if (*text) TAMSEL_FUZZ_CHECK(!isJunk(**text));
        if (const auto shown = status.display()) TAMSEL_FUZZ_CHECK(!shown->isEmpty());
        (void)status.formatLabel();
    }
    return 0;
}
