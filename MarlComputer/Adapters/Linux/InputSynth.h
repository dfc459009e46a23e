#pragma once

#include <QMutex>

#include "Adapters/Linux/X11Windows.h"

#include "Adapters/ComputerAdapters.h"
#include "Adapters/PostedInputClock.h"

#include <chrono>
#include <functional>

namespace marl {

class X11Desktop;

// The live InputPosting on X11. Events go through XTest, which the X server delivers like the
// user's own, so every event is aimed: a click or a scroll only where the target window is the
// topmost at the point (the pointer is put back after), keys only while the input focus is in the
// target window itself (activated first; another window of the same process, such as a dialog
// above it, does not count). Typing goes into the
// focused element's editable text where it has one, as a keyboard would (a selection is replaced),
// else as key events. Every XTest event stamps the shared PostedInputClock first.
class InputSynth final : public InputPosting {
public:
    static constexpr int chunkLimit = 20;
    static constexpr std::chrono::milliseconds pressGap{8};
    // Between a button's press and its release, and before the pointer goes back.
    static constexpr std::chrono::milliseconds clickGap{15};

    // How long a spare key stays bound to a character after its last use.
    static constexpr std::chrono::milliseconds spareKeyHold{1000};

    explicit InputSynth(std::shared_ptr<PostedInputClock> posted);
    ~InputSynth() override;

    // The application's focused element, for typing into its text.
    std::function<std::optional<AXHandle>(qint32 pid)> focusedElement;
    // The accessibility window as it reads now, to tell a window being laid out from one that
    // changed.
    std::function<std::optional<AXWindowInfo>(const AXHandle &window)> windowNow;

    bool canPost() override;
    ComputerResult<void> click(const QPointF &at, qint32 pid, const AXWindowInfo &window) override;
    QCoro::Task<ComputerResult<void>> press(Keystroke keystroke, qint32 pid, AXWindowInfo window) override;
    ComputerResult<void> type(const QString &chunk, qint32 pid, const AXWindowInfo &window) override;
    ComputerResult<void> scroll(qint32 dx, qint32 dy, const QPointF &at, qint32 pid, const AXWindowInfo &window) override;

    // Text cut into chunks of at most `limit` UTF-16 units at character boundaries; a character
    // longer than the limit stands alone.
    static std::vector<QString> chunks(const QString &text, int limit = chunkLimit);
    // Wheel clicks for a distance in pixels: one per 100, at least one for any distance.
    static int wheelClicks(qint32 pixels);

    const std::shared_ptr<PostedInputClock> &posted() const { return m_posted; }

private:
    enum class Focus { ready, elsewhere };
    std::optional<X11Windows::Window> settledTarget(X11Desktop &x11, qint32 pid, const AXWindowInfo &window);
    Focus focusWindow(X11Desktop &x11, qint32 pid, const AXWindowInfo &window);
    ComputerResult<void> typeAsKeys(X11Desktop &x11, const QString &chunk, qint32 pid, const AXWindowInfo &window);
    std::optional<ComputerResult<void>> typeIntoText(const QString &chunk, qint32 pid);
    void fake(X11Desktop &x11, quint8 type, quint8 detail, qint16 x = 0, qint16 y = 0);

    std::shared_ptr<PostedInputClock> m_posted;
    struct Spare;
    std::shared_ptr<Spare> m_spare;
    // The last window matched at a scale other than 1 and found so twice.
    struct Confirmed {
        quint32 window = 0;
        QRectF x11;
        QRectF frame;
        double scale = 1;
    };
    QMutex m_confirmedLock;
    std::optional<Confirmed> m_confirmed;
};

} // namespace marl
