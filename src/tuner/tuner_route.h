#pragma once
// The page transition of the hidden tuner: the page swings up from being tilted back (its top
// edge away from the viewer), grows from 86 % to full size and fades in over a black backdrop.
// Opening takes 520 ms, closing 320 ms, both along the ease-out-quart curve (closing runs it
// backwards).
//
// Threading: UI thread only.

#include "ui/page_stack.h"

#include <QRectF>
#include <QTransform>

#include <chrono>

namespace tamsel {

inline constexpr std::chrono::milliseconds kTunerOpen{520};
inline constexpr std::chrono::milliseconds kTunerClose{320};

// The cubic Bézier (0.165, 0.84), (0.44, 1.0) at progress p (0 … 1).
double easeOutQuart(double p);

// The page's transform at eased progress v about the centre of rect: a perspective of 0.0012,
// a rotation about the horizontal axis by (1 − v) × (−0.9) rad and a scale of 0.86 + 0.14 v.
QTransform tunerTransform(double v, const QRectF &rect);

// Shows page over the window with the transition above.
Route tunerRoute(QWidget *page);

}  // namespace tamsel
