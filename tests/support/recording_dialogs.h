#pragma once

#include <QDialog>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

#include "ui/window/dialogs.h"

namespace testing_support {

// Records every message and modal dialog instead of showing it. A callback can run
// "while it is open", which is where a test fires the timer ticks that a real nested
// event loop would deliver.
class RecordingDialogs final : public ui::Dialogs {
public:
    struct Shown {
        enum class Kind { Message, Modal, OpenFile, Question } kind;
        QString text;  // the message or question, or the dialog's object name
    };

    void message(QWidget*, const QString& text) override { open({Shown::Kind::Message, text}); }
    void runModal(QDialog& dialog) override { open({Shown::Kind::Modal, dialog.objectName()}); }
    std::optional<QString> openFileName(QWidget*) override {
        open({Shown::Kind::OpenFile, {}});
        if (m_fileAnswers.empty()) return std::nullopt;
        auto answer = m_fileAnswers.front();
        m_fileAnswers.pop_front();
        return answer;
    }

    // Answers the scripted answers in turn; with none left, "Отмена", which decides nothing.
    ui::Answer askYesNoCancel(QWidget*, const QString& question) override {
        open({Shown::Kind::Question, question});
        if (m_answers.empty()) return ui::Answer::Cancel;
        const ui::Answer answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }

    const std::vector<Shown>& shown() const { return m_shown; }
    QStringList messages() const {
        QStringList out;
        for (const auto& s : m_shown)
            if (s.kind == Shown::Kind::Message) out << s.text;
        return out;
    }
    QStringList questions() const {
        QStringList out;
        for (const auto& s : m_shown)
            if (s.kind == Shown::Kind::Question) out << s.text;
        return out;
    }
    void clear() { m_shown.clear(); }

    std::function<void(const Shown&)> whileOpen;
    void answerOpenFile(std::optional<QString> name) { m_fileAnswers.push_back(std::move(name)); }
    void answerQuestion(ui::Answer answer) { m_answers.push_back(answer); }

private:
    void open(const Shown& s) {
        m_shown.push_back(s);
        if (whileOpen) whileOpen(s);
    }

    std::vector<Shown> m_shown;
    std::deque<std::optional<QString>> m_fileAnswers;
    std::deque<ui::Answer> m_answers;
};

}  // namespace testing_support
