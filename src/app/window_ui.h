#pragma once

#include "store/ui.h"

#include <functional>

class QMessageBox;
class QWidget;

namespace lotdraw::app {

// Everything the window shows in boxes and dialogs: the system's own message box and file dialogs
// (store::Ui), the default error box and the navigator's delete question. Tests give a scripted
// one.
class WindowUi : public store::Ui {
public:
    // The default error box: error icon, caption "Жеребьевка", the message, OK.
    virtual void showError(const QString &message) = 0;
    // The platform's confirmation before a delete: true on OK.
    virtual bool confirm(const QString &question) = 0;
    // The about box: the system's own box, its notice on one line.
    virtual void showAbout(const QString &text) { showMessage(text); }

    // The status line is the window's: it hands it over with setStatusLine (and takes it back
    // with an empty function); until then a text goes nowhere.
    void showStatus(const QString &text) override
    {
        if (m_statusLine)
            m_statusLine(text);
    }
    void setStatusLine(std::function<void(const QString &)> line)
    {
        m_statusLine = std::move(line);
    }

private:
    std::function<void(const QString &)> m_statusLine;
};

// The message as the default error box shows it: a full stop added unless the message already
// ends in one or in a character that sorts before it, and line breaks for carriage returns.
QString errorBoxText(const QString &message);

// Makes a box wide enough for its caption to be read beside the title bar's buttons.
void keepCaptionReadable(QMessageBox &box);

// The real boxes and Qt's file dialogs, over `parent`.
class WidgetUi : public WindowUi {
public:
    explicit WidgetUi(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }

    void showMessage(const QString &text) override;
    bool askQuestion(const QString &text) override;
    std::optional<FileAnswer> askFile(const FileRequest &request) override;
    void showError(const QString &message) override;
    bool confirm(const QString &question) override;
    void showAbout(const QString &text) override;

private:
    QWidget *m_parent;
};

} // namespace lotdraw::app
