#pragma once

// Loads one QML component offscreen and drives it the way a person would: find items by
// objectName, click, type, read properties, wait for a condition, and grab a picture.
//
// Components of the application's own module ("Marl") come from the static plugin: a test
// executable that uses them links MarlAppLib and MarlAppLibplugin and includes
// "ImportMarlPlugin.h" (tests/support/app), which imports the plugin once per compiled source.
//
// Any QML warning (binding errors, unknown properties, console.warn, type errors) fails the
// test when the harness goes away, unless the test said it expects it.

#include "QtPrinters.h"

#include <QKeySequence>
#include <QList>
#include <QPoint>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRegularExpression>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQmlComponent;
class QQmlEngine;
class QQmlContext;
class QQuickItem;
class QQuickWindow;
class QWindow;

namespace marl::test {

// QtTest's mouse functions end with qApp->processEvents(), and a source that also sees Qt Widgets
// reads qApp as a QApplication, which the tests' QGuiApplication is not. These are the same
// functions compiled where qApp is what it is. A drag presses at the path's first point, moves
// through the others and releases at its last.
void mouseClick(QWindow *window, QPoint scene, Qt::MouseButton button = Qt::LeftButton);
void mouseDrag(QWindow *window, const QList<QPoint> &path);

class QmlHarness
{
public:
    QmlHarness();
    ~QmlHarness();
    QmlHarness(const QmlHarness &) = delete;
    QmlHarness &operator=(const QmlHarness &) = delete;

    QQmlEngine &engine();

    // Context objects are visible to the component by name; set them before load().
    void setContextObject(const QString &name, QObject *object);
    void setContextValue(const QString &name, const QVariant &value);

    // Loads "Shell/Main.qml" from the Marl module (qrc:/Marl/...), or any full URL. A root that is
    // an Item is put in a window of `size` (or its implicit size). The window is shown and exposed.
    // Returns false (and the test fails) when the component does not load.
    bool load(const QString &pathOrUrl, const QVariantMap &initialProperties = {},
              QSize size = {});
    // Loads inline QML text; handy for wrapping a component with test scaffolding.
    bool loadData(const QByteArray &qml, const QVariantMap &initialProperties = {}, QSize size = {});

    QObject *root() const;
    QQuickWindow *window() const;

    // The first object (QObject tree and visual tree, popups included) with this objectName,
    // or nullptr. objects() returns every match in the order found.
    QObject *object(const QString &objectName) const;
    QQuickItem *item(const QString &objectName) const;
    std::vector<QObject *> objects(const QString &objectName) const;

    QVariant property(const QString &objectName, const char *name) const;
    bool setProperty(const QString &objectName, const char *name, const QVariant &value);

    // Clicks the item's centre with the mouse (or `at`, in the item's coordinates). Fails the test
    // when the item is missing or not visible.
    bool click(const QString &objectName, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = {});
    bool click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = {}, std::optional<QPointF> at = std::nullopt);
    // Moves the pointer over the item's centre (or `at`, in the item's coordinates).
    void hover(QQuickItem *item, std::optional<QPointF> at = std::nullopt);

    // Gives the item active focus and types the text into it, key by key.
    bool type(const QString &objectName, const QString &text);
    // Types the text, key by key, into whatever has the focus.
    void typeText(const QString &text);
    void keyClick(Qt::Key key, Qt::KeyboardModifiers modifiers = {});
    void keySequence(const QKeySequence &sequence);

    // Runs the event loop until the condition holds (true) or the time is up (false).
    bool waitFor(const std::function<bool()> &condition,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    // Lets queued events and one frame pass.
    void settle();
    // Draws a frame, so that items are where the window shows them: before a click on a page just
    // shown, as a user clicks only what was drawn.
    void drawFrame();

    // Grabs the window into <build>/screenshots/<test suite>/<name>.png and returns the path
    // (empty, with a test failure, when it could not be written).
    QString grab(const QString &name);

    // Warnings seen so far; expectWarning() lets matching ones pass without failing the test.
    QStringList warnings() const;
    void expectWarning(const QRegularExpression &pattern);
    void clearWarnings();

    // The folder screenshots go to (created on demand).
    static QString screenshotDirectory();

private:
    bool finishLoad(QQmlComponent &component, const QVariantMap &initialProperties, QSize size);
    void recordWarning(const QString &text);
    static void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_root;
    std::unique_ptr<QQuickWindow> m_ownWindow;
    QPointer<QQuickWindow> m_window;
    QStringList m_warnings;
    std::vector<QRegularExpression> m_expected;
    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace marl::test
