#pragma once

#include "store/ui.h"

#include <QString>
#include <cstdio>
#include <optional>

// The program's boxes for benchmarks: counted rather than shown, so that the output stays
// readable, and answered at once: no to a question, and the file dialog with `fileAnswer`.
// Messages that are failures of the benchmark (not those of `expected`, a text they begin with)
// are noted in `failed`; with `echo` every box's text goes to the error output as well.
template <typename Base = lotdraw::store::Ui> class QuietUi : public Base {
public:
    using FileAnswer = lotdraw::store::Ui::FileAnswer;
    using FileRequest = lotdraw::store::Ui::FileRequest;

    int messages = 0;
    int questions = 0;
    bool failed = false;
    bool echo = false;
    QString expected; // empty: every message is a failure
    std::optional<FileAnswer> fileAnswer;

    int boxes() const { return messages + questions; }
    void forget() { messages = questions = 0; }

    void showMessage(const QString &text) override
    {
        ++messages;
        if (expected.isEmpty() || !text.startsWith(expected))
            failed = true;
        note(text);
    }
    bool askQuestion(const QString &text) override
    {
        ++questions;
        note(text);
        return false;
    }
    std::optional<FileAnswer> askFile(const FileRequest &) override { return fileAnswer; }

protected:
    void note(const QString &text) const
    {
        if (echo)
            std::fprintf(stderr, "box: %s\n", qPrintable(text));
    }
};

// The same for the program without its window, which shows no status line.
class QuietStoreUi : public QuietUi<> {
public:
    void showStatus(const QString &) override {}
};
