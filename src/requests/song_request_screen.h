#pragma once
// The song-request tab: "SONG REQUESTS" over the glow background, and below it one scrolling
// column, centred and at most 700 px wide, with the music-link box, the request form and the list
// of recent requests. Pulling the column down reloads the list. The shell creates the tab once and
// keeps it alive while other tabs are shown, so everything typed into it stays.
//
// Creating the tab starts the first load of the list. Messages for the listener (sent, refused,
// no connection, link loaded) go to the window's message bar, each in its own colour for 4 s.
//
// Keyboard: Tab walks the link field, the search button, the four form fields and the send button
// in that order (locked fields are skipped). Enter in a one-line form field moves to the next
// field; Ctrl+Enter anywhere in the form sends; Enter in the link field starts nothing. Space in a
// text field types a space.
//
// Threading: UI thread only. Answers that arrive after the tab is gone change nothing.

#include "requests/request_service.h"
#include "ui/window_timing.h"

#include <QWidget>

#include <memory>

namespace tamsel {

class FormField;
class LinkBox;
class RefreshScrollArea;
class RequestListView;
class SendButton;
class SongRequestModel;

class SongRequestScreen : public QWidget {
    Q_OBJECT
public:
    // time: the cards' "how long ago" and the list's pull (see RefreshScrollArea).
    SongRequestScreen(std::shared_ptr<const RequestService> service, Timing time, QWidget *parent = nullptr);
    ~SongRequestScreen() override;

    SongRequestModel &model() const;
    RefreshScrollArea *list() const;
    LinkBox *linkBox() const;
    FormField *artistField() const;
    FormField *titleField() const;
    FormField *requesterField() const;
    FormField *messageField() const;
    SendButton *sendButton() const;
    RequestListView *requestList() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct State;
    std::unique_ptr<State> _d;
};

}  // namespace tamsel
