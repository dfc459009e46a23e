#pragma once

#include <QObject>
#include <QPointer>

#include <QtQml/qqmlregistration.h>

#include <optional>

#include <QQuickWindow>

namespace marl {

class UserDefaults;

// The terminal drawer's height: the user's preferred height (kept in the defaults), shown
// clamped between 112 points and 55 % of the page, dragged from the clamped height, and stepped
// by 28 points through accessibility. A stored value out of bounds is clamped on display and only
// rewritten when the user resizes.
class WorkspaceTerminalDrawerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double availableHeight READ availableHeight WRITE setAvailableHeight NOTIFY heightChanged)
    Q_PROPERTY(double preferredHeight READ preferredHeight NOTIFY heightChanged)
    Q_PROPERTY(double shownHeight READ shownHeight NOTIFY heightChanged)
public:
    explicit WorkspaceTerminalDrawerModel(QObject *parent = nullptr);
    WorkspaceTerminalDrawerModel(UserDefaults &defaults, QObject *parent = nullptr);

    double availableHeight() const { return m_available; }
    void setAvailableHeight(double height);
    double preferredHeight() const;
    double cap() const;
    double shownHeight() const;

    // A drag of the handle by this vertical translation (up is negative, making it taller).
    Q_INVOKABLE void drag(double translation);
    Q_INVOKABLE void endDrag();
    Q_INVOKABLE void increment() { step(+stepSize); }
    Q_INVOKABLE void decrement() { step(-stepSize); }

    static constexpr double floor = 112;
    static constexpr double share = 0.55;
    static constexpr double stepSize = 28;
    static constexpr double defaultHeight = 205;
    static inline const QString key = QStringLiteral("workspace.terminalHeight");

signals:
    void heightChanged();

private:
    void step(double by);
    void store(double height);
    UserDefaults &m_defaults;
    double m_available = 0;
    std::optional<double> m_startHeight;
};

// Ctrl+` toggles the workspace terminal in the active window: exactly Ctrl among Shift, Ctrl, Alt
// and Meta, a key whose unmodified symbol is the grave accent; repeats are consumed.
class WorkspaceTerminalShortcut : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
public:
    using QObject::QObject;
    ~WorkspaceTerminalShortcut() override;

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

    // Whether the event is the shortcut (without looking at the window).
    static bool matches(Qt::KeyboardModifiers modifiers, quint32 unmodifiedKeysym, const QString &text, int key);

signals:
    void windowChanged();
    void toggled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QQuickWindow> m_window;
};

} // namespace marl
