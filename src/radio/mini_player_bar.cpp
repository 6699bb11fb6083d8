#include "radio/mini_player_bar.h"

namespace tamsel {

struct MiniPlayerBar::State {
    LiveRadioService &service;
};

MiniPlayerBar::MiniPlayerBar(LiveRadioService &service, QWidget *parent)
    : QWidget(parent), _d(std::make_unique<State>(State{service})) {}

MiniPlayerBar::~MiniPlayerBar() = default;

}  // namespace tamsel
