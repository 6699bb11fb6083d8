#include "radio/player_screen.h"

namespace tamsel {

struct PlayerScreen::State {
    LiveRadioService &service;
    std::function<void()> onOpenWeather;
};

PlayerScreen::PlayerScreen(LiveRadioService &service, std::function<void()> onOpenWeather, QWidget *parent)
    : QWidget(parent), _d(std::make_unique<State>(State{service, std::move(onOpenWeather)})) {}

PlayerScreen::~PlayerScreen() = default;

}  // namespace tamsel
