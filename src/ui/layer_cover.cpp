/*
 * Hides the siblings of a layer while it is up and brings them back afterwards, using two records:
 * a list of active covers shared by all windows, and in each cover the widgets it hid itself.
 * cover() fills both; uncover() empties its part of them, either showing the widgets or passing
 * them to a later cover of the same window. hides() searches the shared list, while
 * pictureBeneath() uses the cover's own record to tell a widget it hid from one that was hidden
 * anyway.
 */
#include "ui/layer_cover.h"

#include "ui/accessibility.h"
#include "ui/notices.h"

#include <QPainter>

#include <algorithm>

namespace tamsel {

namespace {

// The covers that cover now, in the order they began (of every window).
std::vector<LayerCover *> &activeCovers() {
    static std::vector<LayerCover *> covers;
    return covers;
}

// Widgets that speak over every layer.
bool staysOverLayers(const QWidget *w) {
    return qobject_cast<const NoticeHost *>(w) || qobject_cast<const LiveRegion *>(w);
}

}  // namespace

LayerCover::LayerCover(QWidget *layer) : QObject(layer), _layer(layer) {}

LayerCover::~LayerCover() { uncover(); }

void LayerCover::cover() {
    if (_covering) return;
    QWidget *window = _layer->parentWidget();
    if (!window) return;
    _covering = true;
    activeCovers().push_back(this);
    for (QObject *o : window->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        // A widget that is already hidden is not recorded, so uncover() does not show something
        // that was hidden for another reason.
        if (!w || w == _layer || w->isWindow() || !w->isVisible() || staysOverLayers(w)) continue;
        _hidden.emplace_back(w);
        w->hide();
    }
}

void LayerCover::uncover() {
    if (!_covering) return;
    _covering = false;
    auto &covers = activeCovers();
    const auto self = std::find(covers.begin(), covers.end(), this);
    // A cover of the same window that began later takes over what this one hid.
    LayerCover *above = nullptr;
    for (auto it = self + 1; it < covers.end(); ++it) {
        // There is no break, so the last match wins: with covers A, B and C of one window, A hands
        // its widgets to C.
        if ((*it)->_layer->parentWidget() == _layer->parentWidget()) above = *it;
    }
    covers.erase(self);
    std::vector<QPointer<QWidget>> hidden = std::move(_hidden);
    _hidden.clear();
    for (const QPointer<QWidget> &w : hidden) {
        if (!w) continue;
        if (above) {
            // A cover must not list its own layer, or its uncover() would show that layer.
            if (w != above->_layer) above->_hidden.push_back(w);
        } else {
            w->show();
        }
    }
}

bool LayerCover::hides(const QWidget *w) {
    for (const LayerCover *c : activeCovers()) {
        for (const QPointer<QWidget> &h : c->_hidden) {
            if (h == w) return true;
        }
    }
    return false;
}

QPixmap LayerCover::pictureBeneath() const {
    QWidget *window = _layer->parentWidget();
    if (!window) return {};
    const qreal dpr = window->devicePixelRatioF();
    // At a ratio of 1.5 an 800 x 600 window gives 1200 x 900 pixels; with the ratio set on the
    // pixmap, painting still uses window coordinates.
    QPixmap picture((QSizeF(window->size()) * dpr).toSize());
    picture.setDevicePixelRatio(dpr);
    picture.fill(window->palette().window().color());
    QPainter p(&picture);
    // Children are in stacking order, the lowest first.
    for (QObject *o : window->children()) {
        if (o == _layer) break;
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || w->isWindow() || staysOverLayers(w)) continue;
        const bool hiddenHere =
            std::any_of(_hidden.begin(), _hidden.end(), [w](const QPointer<QWidget> &h) { return h == w; });
        // A widget hidden by another cover is left out: when page B covers sheet A, B's picture
        // has A but not the content that A hid.
        if (!w->isVisible() && !hiddenHere) continue;
        w->render(&p, w->pos(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    return picture;
}

}  // namespace tamsel
