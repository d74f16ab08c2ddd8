#pragma once

#include "store/ui.h"
#include "test_support.h"

#include <QStringList>
#include <deque>
#include <vector>

// A question as a scripted box answers it: recorded, a nested event loop run as the box would, then
// the next reply of the script (No when it has none left).
inline bool ask(const QString &text, QStringList &questions, std::deque<bool> &replies)
{
    questions << text;
    testsupport::runModalBox();
    if (replies.empty())
        return false;
    const bool reply = replies.front();
    replies.pop_front();
    return reply;
}

// A Ui for tests: records every message, question and file request, answers questions and file
// dialogs from a script. Each runs a nested event loop first, as the box or dialog it stands for.
class ScriptedUi : public lotdraw::store::Ui {
public:
    QStringList messages;
    QStringList statuses; // texts put into the status line
    QStringList questions;
    std::deque<bool> replies; // empty: the operator says No
    std::vector<FileRequest> requests;
    std::deque<std::optional<FileAnswer>> answers; // empty: the operator cancels

    void showMessage(const QString &text) override
    {
        messages << text;
        testsupport::runModalBox();
    }

    bool askQuestion(const QString &text) override { return ask(text, questions, replies); }

    void showStatus(const QString &text) override { statuses << text; }

    std::optional<FileAnswer> askFile(const FileRequest &request) override
    {
        requests.push_back(request);
        testsupport::runModalBox();
        if (answers.empty())
            return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};
