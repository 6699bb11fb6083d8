// A request's "createdAt" text and how long ago it lies ("vor 5 Min.").
#include "fuzz_support.h"
#include "requests/request_list.h"

#include <QDate>
#include <QTime>

// Parses the text once with parseCreatedAt, then checks that relativeTime agrees with it at three
// moments.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace tamsel;
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    // The outer two lie at the ends of years 1 to 9999, so ages become very large or negative.
    static const QDateTime nows[] = {QDateTime(QDate(2026, 12, 16), QTime(2, 0)),
                                     QDateTime(QDate(1, 1, 1), QTime(0, 0)),
                                     QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999))};
    const auto created = parseCreatedAt(text);
    if (created) TAMSEL_FUZZ_CHECK(created->isValid());
    for (const QDateTime &now : nows) {
        const auto age = relativeTime(text, now);
        TAMSEL_FUZZ_CHECK(age.has_value() == (created.has_value() && !text.isEmpty()));
        // This holds for a creation time after now as well.
        if (age) TAMSEL_FUZZ_CHECK(*age == u"gerade eben" || age->startsWith(u"vor "));
    }
    return 0;
}
