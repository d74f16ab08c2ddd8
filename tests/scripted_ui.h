#pragma once

#include "store/ui.h"

#include <QStringList>
#include <deque>
#include <vector>

// A Ui for tests: records every message and file request, answers file dialogs from a script.
class ScriptedUi : public lotdraw::store::Ui {
public:
    QStringList messages;
    std::vector<FileRequest> requests;
    std::deque<std::optional<FileAnswer>> answers; // empty: the operator cancels

    void showMessage(const QString &text) override { messages << text; }

    std::optional<FileAnswer> askFile(const FileRequest &request) override
    {
        requests.push_back(request);
        if (answers.empty())
            return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};
