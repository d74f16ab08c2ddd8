#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace lotdraw::store {

// What the commands need of the screen. The window gives the real boxes and dialogs; tests give a
// scripted one that records what was shown and answers the dialogs.
class Ui {
public:
    struct FileRequest {
        bool save = false; // a save dialog (with the overwrite question) or an open one
        QString title;
        QString fileName;      // proposed name
        QStringList filters;   // e.g. "*.dbf"; the first is selected
        QString defaultSuffix; // added to a name typed without an extension
    };
    struct FileAnswer {
        QString path;   // full path of the chosen file
        QString filter; // the filter the operator chose
    };

    virtual ~Ui() = default;

    // The system's own message box: caption "Жеребьевка", the text, no icon, one OK button.
    virtual void showMessage(const QString &text) = 0;
    // A question of the system's own in a box like it, with Yes and No; true on Yes.
    virtual bool askQuestion(const QString &text) = 0;
    // Puts a text into the window's status line, where it stays until the next hint takes it.
    virtual void showStatus(const QString &text) = 0;
    // A modal file dialog; nothing when the operator cancels.
    virtual std::optional<FileAnswer> askFile(const FileRequest &request) = 0;
};

} // namespace lotdraw::store
