#pragma once
// The panel of a bottom sheet: a deep navy ground whose top corners are rounded by 28, with the
// grab handle (a light bar of 42 by 4) centred near its top edge.
//
// Threading: UI thread only.

#include <QRectF>
#include <QRgb>

class QPainter;

namespace tamsel {

inline constexpr QRgb kSheetFill = 0xFF12122B;
inline constexpr qreal kSheetCornerRadius = 28;
inline constexpr int kSheetHandleTop = 10;

// Paints the panel over rect: its ground, then the handle.
void paintSheetPanel(QPainter &p, const QRectF &rect);

}  // namespace tamsel
