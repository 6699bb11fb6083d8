// The list of recent song requests, with the status chip and the age of every record.
#include "requests/request_list.h"
#include "fuzz_support.h"

#include <QDate>
#include <QTime>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace tamsel;
    const auto result = parseRequests(fuzz::jsonBodyOf(data, size));
    TAMSEL_FUZZ_CHECK((result.kind == result.failed) == !result.error.isEmpty());
    if (result.kind != result.ok) TAMSEL_FUZZ_CHECK(result.value.empty());
    static const QDateTime now(QDate(2026, 12, 16), QTime(2, 0));
    for (const SongRequest &request : result.value) {
        TAMSEL_FUZZ_CHECK(!statusChip(request.status).label.isEmpty());
        if (const auto age = relativeTime(request.createdAt, now)) TAMSEL_FUZZ_CHECK(!age->isEmpty());
    }
    (void)requestsHeading(qsizetype(result.value.size()));
    return 0;
}
