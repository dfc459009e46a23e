#pragma once

#include "Runtime/Clock.h"

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace marl {

// The field that has the keyboard focus, and pasting dictated text into it. Used on the main thread.
class DictationInserter {
public:
    struct Editor {
        QString id;              // identity of the focused element, compared at the last moment
        bool terminal = false;   // pasted with Ctrl+Shift+V
        bool local = false;      // one of Marl's own fields
        bool copyOnly = false;   // a window whose field cannot be confirmed: the words are only copied
        bool operator==(const Editor &) const = default;
    };
    // failed: nothing was inserted (refused at the last moment, or no clipboard).
    enum class Outcome { pasted, copied, failed };

    virtual ~DictationInserter() = default;
    // The editable, non-password field with the focus, or nothing.
    virtual std::optional<Editor> focusedEditor() = 0;
    // The character before the caret, read with a short time-out; nothing when unknown.
    virtual QCoro::Task<std::optional<QString>> characterBeforeCaret(Editor editor) = 0;
    // Whether synthetic key events can be posted (XTest).
    virtual bool canPost() = 0;
    // Saves the clipboard, asks `allowed` right before writing it (false: nothing changes and the
    // outcome is failed), puts the text on it, posts the paste keystroke and restores the earlier
    // clipboard 0.7 s later when it is still ours. When nothing could be posted the text stays on
    // the clipboard (copied).
    virtual QCoro::Task<Outcome> paste(QString text, Editor editor, std::function<bool()> allowed) = 0;
    // Copies the text only.
    virtual void copy(const QString &text) = 0;
    // When the last synthetic paste keystroke was posted (monotonic).
    virtual std::optional<std::chrono::milliseconds> lastPaste() const = 0;
};

class FakeDictationInserter final : public DictationInserter {
public:
    std::optional<Editor> focusedEditor() override { return focused; }
    QCoro::Task<std::optional<QString>> characterBeforeCaret(Editor) override
    {
        if (caretClock && caretDelay.count() > 0)
            co_await sleepFor(*caretClock, caretDelay);
        std::optional<QString> c = before;
        co_return c;
    }
    bool canPost() override { return posting; }
    QCoro::Task<Outcome> paste(QString text, Editor editor, std::function<bool()> allowed) override
    {
        if (allowed && !allowed()) {
            ++refused;
            co_return Outcome::failed;
        }
        pasted.push_back({text, editor});
        const Outcome o = outcome;
        co_return o;
    }
    void copy(const QString &text) override { copied.push_back(text); }
    std::optional<std::chrono::milliseconds> lastPaste() const override { return lastPasteAt; }

    std::optional<Editor> focused;
    std::optional<QString> before;
    Clock *caretClock = nullptr;         // with a delay: a slow caret read
    std::chrono::milliseconds caretDelay{0};
    int refused = 0;
    bool posting = true;
    Outcome outcome = Outcome::pasted;
    std::optional<std::chrono::milliseconds> lastPasteAt;
    std::vector<std::pair<QString, Editor>> pasted;
    std::vector<QString> copied;
};

// Whether the screen is locked, and the moments that throw dictation's work away (sleep, lock,
// the session becoming inactive). Used on the main thread.
class ScreenLock {
public:
    virtual ~ScreenLock() = default;
    virtual bool isLocked() = 0;
    std::function<void()> onDiscard;

    // logind: LockedHint or a session that is not Active counts as locked.
    static std::unique_ptr<ScreenLock> logind();
};

class FakeScreenLock final : public ScreenLock {
public:
    bool isLocked() override { return locked; }
    void discard()
    {
        if (onDiscard)
            onDiscard();
    }
    bool locked = false;
};

} // namespace marl
