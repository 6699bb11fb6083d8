// The colour text the server may send with a city's weather ("#RRGGBB", "#AARRGGBB", numbers).
// The first byte picks the temperature (or none); the rest is the text.
#include "fuzz_support.h"
#include "weather/map_geometry.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace tamsel;
    if (size == 0) return 0;
    const std::optional<int> temp = data[0] == 0xFF ? std::nullopt : std::optional<int>(int(data[0]) - 60);
    const QString text = QString::fromUtf8(fuzz::bytesOf(data + 1, size - 1));
    const QRgb colour = tempColor(temp, text);
    // "#RRGGBB" is opaque.
    static const QRegularExpression opaque(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (opaque.match(text.trimmed()).hasMatch()) TAMSEL_FUZZ_CHECK(qAlpha(colour) == 0xFF);
    return 0;
}
