#pragma once
// The system clipboard for plain text, behind a seam so tests can read what the app copied.
//
// Threading: UI thread only; the real clipboard needs the QGuiApplication.

#include <QString>

namespace tamsel {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString &text) = 0;
    virtual QString text() const = 0;
};

// QClipboard (the desktop's clipboard selection).
class SystemClipboard final : public Clipboard {
public:
    void setText(const QString &text) override;
    QString text() const override;
};

// Test double: keeps the text in memory and counts the writes.
class FakeClipboard final : public Clipboard {
public:
    void setText(const QString &text) override {
        _text = text;
        ++writes;
    }
    QString text() const override { return _text; }
    int writes = 0;

private:
    QString _text;
};

// The clipboard the app uses; the system one unless a test installs another (pass nullptr to
// restore the system clipboard).
Clipboard &appClipboard();
void setAppClipboard(Clipboard *clipboard);

}  // namespace tamsel
