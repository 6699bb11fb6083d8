#pragma once
// Layers that cover the whole window (pages, sheets, dialogs) are modal. While a layer covers, the
// window's other children are hidden: Tab cannot leave the layer, the mouse and the window's
// shortcuts reach nothing beneath it, and assistive technology sees only the layer. Notices and the
// live region stay, as they speak over every layer.
//
// Layers nest: a layer opened over another hides that one too, and closing it shows again what it
// hid. Should a lower layer close first, what it hid stays hidden under the layer above it.
//
// The layer paints what it covers from pictureBeneath(), which renders the hidden widgets as they
// are now, so a backdrop can follow what changes beneath it.
//
// Threading: UI thread only.

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace tamsel {

class LayerCover : public QObject {
    Q_OBJECT
public:
    // layer: a direct child of its window. The cover is the layer's child and uncovers as it goes.
    explicit LayerCover(QWidget *layer);
    ~LayerCover() override;

    // Hides the window's other children (those shown now); nothing when it already covers.
    void cover();
    // Shows again what cover() hid (unless a layer above still covers it).
    void uncover();
    bool isCovering() const { return _covering; }

    // The window's children beneath the layer (in stacking order, also those this cover hides),
    // painted over the window's background at the window's size.
    QPixmap pictureBeneath() const;

    // Whether w is hidden by the cover of some layer.
    static bool hides(const QWidget *w);

private:
    QWidget *_layer;
    bool _covering = false;
    std::vector<QPointer<QWidget>> _hidden;
};

}  // namespace tamsel
