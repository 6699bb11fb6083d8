/*
 * Works out derived colours and builds the fonts of the look. The colour functions are pure: they
 * take colours by value or const reference and return a new one or a ratio. Both font helpers call
 * loadFonts() first, so the embedded families are registered before a font names them.
 */
#include "ui/theme.h"

#include <QFontDatabase>
#include <QResource>

#include <algorithm>
#include <cmath>

// Outside the namespace, as resource initialisers must be.
static void initFontResources() { Q_INIT_RESOURCE(fonts); }

namespace tamsel {

QColor withOpacity(QRgb colour, qreal opacity) { return withOpacity(QColor::fromRgb(colour), opacity); }

QColor withOpacity(QColor colour, qreal opacity) {
    // QColor keeps its channels as floats.
    colour.setAlphaF(static_cast<float>(std::clamp<qreal>(opacity, 0.0, 1.0)));
    return colour;
}

namespace {
double relativeLuminance(const QColor &c) {
    // Undoes the sRGB curve, since luminance is a weighted sum of linear light; alpha plays no
    // part.
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
}  // namespace

double contrastRatio(const QColor &a, const QColor &b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The lighter colour goes on top, so the order of a and b does not matter: white on black
    // gives 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableTextOn(const QColor &fill) {
    const QColor light = QColor::fromRgb(palette::white);
    const QColor dark = QColor::fromRgb(palette::deepNight);
    return contrastRatio(light, fill) >= contrastRatio(dark, fill) ? light : dark;
}

QColor mixColours(const QColor &a, const QColor &b, qreal t) {
    // t is not clamped here; the caller keeps it within 0..1.
    const auto k = static_cast<float>(t);
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * k, a.greenF() + (b.greenF() - a.greenF()) * k,
                            a.blueF() + (b.blueF() - a.blueF()) * k, a.alphaF() + (b.alphaF() - a.alphaF()) * k);
}

namespace {

// Registers one embedded font without copying it: the resource is stored uncompressed in the
// program, so the font database can read it in place.
bool addEmbeddedFont(const QString &path) {
    QResource resource(path);
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression) return false;
    // The array only points at the resource's bytes, which stay in memory with the program, as the
    // font database goes on reading them.
    const auto data = QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()),
                                              static_cast<qsizetype>(resource.size()));
    return QFontDatabase::addApplicationFontFromData(data) >= 0;
}

bool registerFonts() {
    initFontResources();
    bool ok = true;
    for (const char *file :
         {"Inter-Regular.otf", "Inter-Medium.otf", "Inter-SemiBold.otf", "Inter-Bold.otf", "Inter-ExtraBold.otf",
          "Inter-Black.otf", "MaterialIcons-Regular.ttf", "NotoColorEmoji.ttf"}) {
        // The call stands before "&& ok", so one font that fails does not keep the rest from being
        // registered.
        ok = addEmbeddedFont(QStringLiteral(":/fonts/") + QLatin1String(file)) && ok;
    }
    return ok;
}

}  // namespace

bool loadFonts() {
    // The static runs the registration once and keeps its result; a failure is not tried again.
    static const bool ok = registerFonts();
    return ok;
}

QFont textFont(qreal pixelSize, int weight, qreal letterSpacing) {
    loadFonts();
    QFont font;
    font.setFamilies({QString::fromLatin1(kTextFamily), QString::fromLatin1(kEmojiFamily)});
    // Qt wants a pixel size above 0: 13.5 becomes 14, and 0.3 rounds to 0 and is raised to 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 100, 900)));
    if (letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont iconFont(qreal pixelSize) {
    loadFonts();
    QFont font(QString::fromLatin1(kIconFamily));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

}  // namespace tamsel
