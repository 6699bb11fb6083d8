#pragma once
// The app's look in one place: the dark palette, the Inter text fonts and the Material Icons glyphs.
// Colours are ARGB (QRgb); a colour "at opacity x" is withOpacity(colour, x).
// Sizes are logical pixels, font weights on the 100..900 scale.
//
// Fonts are compiled into the program; loadFonts() registers them once (it runs on the first call
// of any font helper, so callers rarely need it). Threading: UI thread only, after the
// QGuiApplication exists.

#include <QColor>
#include <QFont>
#include <QRgb>
#include <QString>

namespace tamsel {

namespace palette {
// Theme roles.
inline constexpr QRgb primary = 0xFF6C63FF;    // violet
inline constexpr QRgb secondary = 0xFFFF6584;  // pink
inline constexpr QRgb error = 0xFFCF6679;
inline constexpr QRgb surface = 0xFF1A1A2E;  // night
inline constexpr QRgb background = 0xFF121212;
inline constexpr QRgb pageBackground = 0xFF0F0F23;  // deep night

// Named colours the screens share.
inline constexpr QRgb violet = 0xFF6C63FF;
inline constexpr QRgb lightViolet = 0xFF8B83FF;
inline constexpr QRgb pink = 0xFFFF6584;
inline constexpr QRgb lightPink = 0xFFFF8FA3;
inline constexpr QRgb red = 0xFFFF5252;
inline constexpr QRgb orange = 0xFFFF9800;
inline constexpr QRgb amber = 0xFFFFB300;
inline constexpr QRgb liveGreen = 0xFF00E676;
inline constexpr QRgb cyan = 0xFF22D3EE;
inline constexpr QRgb night = 0xFF1A1A2E;
inline constexpr QRgb deepNight = 0xFF0F0F23;
inline constexpr QRgb dusk = 0xFF232350;
inline constexpr QRgb white = 0xFFFFFFFF;
inline constexpr QRgb black = 0xFF000000;
// Night tones of the glowing background, top to bottom.
inline constexpr QRgb glowTop = 0xFF1A1A3E;
inline constexpr QRgb glowMiddle = 0xFF0F0F23;
inline constexpr QRgb glowBottom = 0xFF0A0A1A;
}  // namespace palette

// The colour with its alpha replaced by opacity (0..1).
QColor withOpacity(QRgb colour, qreal opacity);
QColor withOpacity(QColor colour, qreal opacity);
// The colour the fraction t (0..1) of the way from a to b, alpha included.
QColor mixColours(const QColor &a, const QColor &b, qreal t);

// The contrast ratio of two opaque colours by their relative luminance (1 to 21; text wants at
// least 4.5).
double contrastRatio(const QColor &a, const QColor &b);
// White or deep night, whichever reads better on the opaque fill: light fills get dark text.
QColor readableTextOn(const QColor &fill);

// Registers the embedded fonts with the font database. Idempotent; returns false when a font
// could not be loaded (the program still runs with the system's fallback).
bool loadFonts();

// The text font: Inter at pixelSize (rounded to whole pixels), weight 100..900, letter spacing in
// pixels; Noto Color Emoji is the fallback for emoji.
QFont textFont(qreal pixelSize, int weight = 400, qreal letterSpacing = 0);
// The Material Icons font at pixelSize.
QFont iconFont(qreal pixelSize);

// Code points of the Material Icons glyphs in use. Draw with iconFont() and iconText().
namespace icons {
inline constexpr char16_t radio = 0xE03E;
inline constexpr char16_t queueMusic = 0xE03D;
inline constexpr char16_t thermostat = 0xF076;
inline constexpr char16_t refresh = 0xE5D5;
inline constexpr char16_t libraryMusic = 0xE030;
inline constexpr char16_t wifiOff = 0xE648;
inline constexpr char16_t schedule = 0xE8B5;
inline constexpr char16_t build = 0xE869;
inline constexpr char16_t pause = 0xE034;
inline constexpr char16_t playArrow = 0xE037;
inline constexpr char16_t favorite = 0xE87D;
inline constexpr char16_t favoriteBorder = 0xE87E;
inline constexpr char16_t volumeOff = 0xE04F;
inline constexpr char16_t volumeUp = 0xE050;
inline constexpr char16_t volumeDown = 0xE04D;
inline constexpr char16_t notificationsOff = 0xE7F6;
inline constexpr char16_t contentCopy = 0xE14D;
inline constexpr char16_t calendarToday = 0xE935;
inline constexpr char16_t headphones = 0xF01F;
inline constexpr char16_t headset = 0xE310;
inline constexpr char16_t musicNote = 0xE405;
inline constexpr char16_t cloud = 0xE2BD;
inline constexpr char16_t wbSunny = 0xE430;
inline constexpr char16_t close = 0xE5CD;
inline constexpr char16_t stop = 0xE047;
inline constexpr char16_t expandMore = 0xE5CF;
}  // namespace icons

inline QString iconText(char16_t codePoint) { return QString(QChar(codePoint)); }

// The widest the content of a tab (and the player and notices over it) grows on a wide window;
// wider windows centre it.
inline constexpr int kContentMaxWidth = 1200;

// Family names of the embedded fonts.
inline constexpr const char *kTextFamily = "Inter";
inline constexpr const char *kEmojiFamily = "Noto Color Emoji";
inline constexpr const char *kIconFamily = "Material Icons";

}  // namespace tamsel
