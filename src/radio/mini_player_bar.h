#pragma once
// The compact player: the current station's name, a line about what plays, a mute button and a
// round play/pause button. Space toggles play/pause while the bar is visible and focus is not in a
// text field. Each instance keeps its own view state; instances agree on what plays because they
// follow the same audio handler.
//
// Threading: UI thread only. The bar removes its service listener and its player subscription
// when it is destroyed.

#include <QWidget>

#include <functional>
#include <memory>

namespace tamsel {

class LiveRadioService;

class MiniPlayerBar : public QWidget {
    Q_OBJECT
public:
    explicit MiniPlayerBar(LiveRadioService &service, QWidget *parent = nullptr);
    ~MiniPlayerBar() override;

private:
    struct State;
    std::unique_ptr<State> _d;
};

}  // namespace tamsel
