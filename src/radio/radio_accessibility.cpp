#include "radio/radio_accessibility.h"

#include "radio/mini_player_bar.h"
#include "radio/radio_panels.h"
#include "radio/radio_widgets.h"
#include "ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace tamsel {

namespace {

class TappableAccessible : public ActivatableAccessible {
public:
    explicit TappableAccessible(Tappable *t) : ActivatableAccessible(t, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const Tappable *t = tappable();
        s.pressed = t->isPressed();
        s.checkable = t->isCheckable();
        s.checked = t->isCheckable() && t->isChecked();
        if (!t->isTappable()) s.disabled = true;
        return s;
    }

protected:
    QString mainAction() const override { return tappable()->isCheckable() ? toggleAction() : pressAction(); }
    void activate() override { tappable()->tap(); }

private:
    Tappable *tappable() const { return static_cast<Tappable *>(widget()); }
};

template <class T>
bool is(const QString &classname) {
    return classname == QLatin1String(T::staticMetaObject.className());
}

QAccessibleInterface *radioAccessible(const QString &classname, QObject *object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto *w = static_cast<QWidget *>(object);
    if (is<Tappable>(classname)) return new TappableAccessible(static_cast<Tappable *>(w));
    if (is<MiniPlayerBar>(classname) || is<SchedulePanel>(classname) || is<HistoryPanel>(classname))
        return new QAccessibleWidget(w, QAccessible::Grouping);
    return nullptr;
}

}  // namespace

void installRadioAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    installUiAccessibility();
    QAccessible::installFactory(radioAccessible);
}

void PlaybackAnnouncer::update(QWidget *context, PlayState state, const std::optional<Station> &station) {
    if (state == PlayState::buffering) return;  // connecting, or reconnecting after a drop-out
    if (state == PlayState::playing) {
        if (!station || _playing == station->id) return;
        _playing = station->id;
        announce(context, station->name + QStringLiteral(" läuft"));
        return;
    }
    if (!_playing) return;
    _playing.reset();
    if (!station) return;
    announce(context,
             station->name + (state == PlayState::paused ? QStringLiteral(" pausiert") : QStringLiteral(" gestoppt")));
}

}  // namespace tamsel
