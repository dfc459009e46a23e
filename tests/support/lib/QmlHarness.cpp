#include "QmlHarness.h"

#include "EngineWarnings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <deque>

namespace marl::test {

namespace {

QmlHarness *s_current = nullptr;

bool isQmlMessage(const QMessageLogContext &context, const QString &message)
{
    const QByteArray category(context.category ? context.category : "");
    if (category == "qml" || category == "js" || category.startsWith("qt.qml"))
        return true;
    const QByteArray file(context.file ? context.file : "");
    if (file.endsWith(".qml") || file.startsWith("qrc:") || file.startsWith("file:"))
        return true;
    return message.contains(QLatin1String(".qml:")) || isEngineComplaint(message);
}

QString componentErrors(const QQmlComponent &component)
{
    QStringList lines;
    for (const QQmlError &error : component.errors())
        lines << error.toString();
    return lines.join(QLatin1Char('\n'));
}

QString safeFileName(QString name)
{
    for (QChar &c : name) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.')))
            c = QLatin1Char('_');
    }
    return name;
}

} // namespace

QmlHarness::QmlHarness()
    : m_engine(std::make_unique<QQmlEngine>())
{
    // Engine warnings come through the signal (so none is counted twice); console.* and other
    // QML-side messages come through the message handler.
    // Modules compiled into the executable keep their qmldir under qrc:/<URI>.
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_engine->setOutputWarningsToStandardError(false);
    QObject::connect(m_engine.get(), &QQmlEngine::warnings, m_engine.get(),
                     [this](const QList<QQmlError> &errors) {
                         for (const QQmlError &error : errors)
                             recordWarning(error.toString());
                     });
    s_current = this;
    m_previousHandler = qInstallMessageHandler(&QmlHarness::messageHandler);
}

QmlHarness::~QmlHarness()
{
    m_root.reset();
    m_ownWindow.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QStringList unexpected;
    for (const QString &warning : std::as_const(m_warnings)) {
        const bool expected = std::any_of(m_expected.begin(), m_expected.end(),
                                          [&](const QRegularExpression &re) { return re.match(warning).hasMatch(); });
        if (!expected)
            unexpected << warning;
    }
    if (!unexpected.isEmpty())
        ADD_FAILURE() << "QML warnings:\n" << unexpected.join(QLatin1Char('\n')).toStdString();

    qInstallMessageHandler(m_previousHandler);
    s_current = nullptr;
    m_engine.reset();
}

void QmlHarness::messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QmlHarness *self = s_current;
    const bool recorded = self && type != QtDebugMsg && type != QtInfoMsg && isQmlMessage(context, message);
    if (recorded)
        self->m_warnings << message;
    // The test main fails a test on the engine's complaints; one this harness recorded is its
    // own to judge (a test may expect it), so it is only printed.
    if (self && self->m_previousHandler && !(recorded && isEngineComplaint(message)))
        self->m_previousHandler(type, context, message);
    else
        fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

void QmlHarness::recordWarning(const QString &text)
{
    m_warnings << text;
    fprintf(stderr, "QML warning: %s\n", qPrintable(text));
}

QQmlEngine &QmlHarness::engine()
{
    return *m_engine;
}

void QmlHarness::setContextObject(const QString &name, QObject *object)
{
    m_engine->rootContext()->setContextProperty(name, object);
}

void QmlHarness::setContextValue(const QString &name, const QVariant &value)
{
    m_engine->rootContext()->setContextProperty(name, value);
}

bool QmlHarness::load(const QString &pathOrUrl, const QVariantMap &initialProperties, QSize size)
{
    const QUrl url = pathOrUrl.contains(QLatin1Char(':'))
        ? QUrl(pathOrUrl)
        : QUrl(QStringLiteral("qrc:/Marl/") + pathOrUrl);
    QQmlComponent component(m_engine.get(), url);
    return finishLoad(component, initialProperties, size);
}

bool QmlHarness::loadData(const QByteArray &qml, const QVariantMap &initialProperties, QSize size)
{
    QQmlComponent component(m_engine.get());
    component.setData(qml, QUrl(QStringLiteral("qrc:/marl-test/Inline.qml")));
    return finishLoad(component, initialProperties, size);
}

bool QmlHarness::finishLoad(QQmlComponent &component, const QVariantMap &initialProperties, QSize size)
{
    m_root.reset();
    m_ownWindow.reset();
    if (component.isError()) {
        ADD_FAILURE() << "component did not load:\n" << componentErrors(component).toStdString();
        return false;
    }
    QObject *created = component.createWithInitialProperties(initialProperties, m_engine->rootContext());
    if (!created) {
        ADD_FAILURE() << "component could not be created:\n" << componentErrors(component).toStdString();
        return false;
    }
    QQmlEngine::setObjectOwnership(created, QQmlEngine::CppOwnership);
    m_root.reset(created);

    if (auto *window = qobject_cast<QQuickWindow *>(created)) {
        m_window = window;
        if (size.isValid())
            window->resize(size);
    } else if (auto *item = qobject_cast<QQuickItem *>(created)) {
        m_ownWindow = std::make_unique<QQuickWindow>();
        m_window = m_ownWindow.get();
        item->setParentItem(m_ownWindow->contentItem());
        QSize wanted = size;
        if (!wanted.isValid()) {
            const QSizeF natural(item->width() > 0 ? item->width() : item->implicitWidth(),
                                 item->height() > 0 ? item->height() : item->implicitHeight());
            wanted = natural.isEmpty() ? QSize(800, 600) : natural.toSize();
        }
        item->setSize(wanted);
        m_ownWindow->resize(wanted);
    } else {
        ADD_FAILURE() << "the component's root is neither a Window nor an Item";
        return false;
    }

    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window)) {
        ADD_FAILURE() << "the window was not exposed";
        return false;
    }
    m_window->requestActivate();
    // Shortcuts and typing need an active window; offscreen activation is immediate.
    (void)QTest::qWaitForWindowActive(m_window, 1000);
    settle();
    return true;
}

QObject *QmlHarness::root() const
{
    return m_root.get();
}

QQuickWindow *QmlHarness::window() const
{
    return m_window;
}

std::vector<QObject *> QmlHarness::objects(const QString &objectName) const
{
    std::vector<QObject *> found;
    if (!m_root)
        return found;
    // Both trees: delegates and popups hang in the visual tree without being QObject children.
    QSet<QObject *> seen;
    std::deque<QObject *> queue;
    queue.push_back(m_root.get());
    if (m_window)
        queue.push_back(m_window->contentItem() ? m_window->contentItem()->parentItem() : nullptr);
    while (!queue.empty()) {
        QObject *current = queue.front();
        queue.pop_front();
        if (!current || seen.contains(current))
            continue;
        seen.insert(current);
        if (current->objectName() == objectName)
            found.push_back(current);
        for (QObject *child : current->children())
            queue.push_back(child);
        if (auto *item = qobject_cast<QQuickItem *>(current)) {
            for (QQuickItem *child : item->childItems())
                queue.push_back(child);
        }
        if (auto *window = qobject_cast<QQuickWindow *>(current))
            queue.push_back(window->contentItem());
    }
    return found;
}

QObject *QmlHarness::object(const QString &objectName) const
{
    const auto all = objects(objectName);
    return all.empty() ? nullptr : all.front();
}

QQuickItem *QmlHarness::item(const QString &objectName) const
{
    // Prefer a visible match: list delegates and loaders can leave hidden twins behind.
    QQuickItem *fallback = nullptr;
    for (QObject *candidate : objects(objectName)) {
        if (auto *it = qobject_cast<QQuickItem *>(candidate)) {
            if (it->isVisible())
                return it;
            if (!fallback)
                fallback = it;
        }
    }
    return fallback;
}

QVariant QmlHarness::property(const QString &objectName, const char *name) const
{
    QObject *target = object(objectName);
    if (!target) {
        ADD_FAILURE() << "no object named " << objectName.toStdString();
        return {};
    }
    return target->property(name);
}

bool QmlHarness::setProperty(const QString &objectName, const char *name, const QVariant &value)
{
    QObject *target = object(objectName);
    if (!target) {
        ADD_FAILURE() << "no object named " << objectName.toStdString();
        return false;
    }
    return target->setProperty(name, value);
}

bool QmlHarness::click(const QString &objectName, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    QQuickItem *target = item(objectName);
    if (!target) {
        ADD_FAILURE() << "no item named " << objectName.toStdString();
        return false;
    }
    return click(target, button, modifiers);
}

bool QmlHarness::click(QQuickItem *target, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                       std::optional<QPointF> at)
{
    if (!target || !m_window) {
        ADD_FAILURE() << "nothing to click";
        return false;
    }
    if (!target->isVisible()) {
        ADD_FAILURE() << "item " << target->objectName().toStdString() << " is not visible";
        return false;
    }
    const QPointF local = at.value_or(QPointF(target->width() / 2, target->height() / 2));
    const QPoint scene = target->mapToScene(local).toPoint();
    QTest::mouseClick(m_window, button, modifiers, scene);
    settle();
    return true;
}

void mouseClick(QWindow *window, QPoint scene, Qt::MouseButton button)
{
    QTest::mouseClick(window, button, {}, scene);
}

void mouseDrag(QWindow *window, const QList<QPoint> &path)
{
    if (path.isEmpty())
        return;
    QTest::mousePress(window, Qt::LeftButton, {}, path.first());
    for (qsizetype i = 1; i + 1 < path.size(); ++i)
        QTest::mouseMove(window, path[i]);
    QTest::mouseRelease(window, Qt::LeftButton, {}, path.last());
}

void QmlHarness::hover(QQuickItem *target, std::optional<QPointF> at)
{
    if (!target || !m_window)
        return;
    QTest::mouseMove(m_window, target->mapToScene(at.value_or(QPointF(target->width() / 2, target->height() / 2))).toPoint());
    settle();
}

bool QmlHarness::type(const QString &objectName, const QString &text)
{
    QQuickItem *target = item(objectName);
    if (!target) {
        ADD_FAILURE() << "no item named " << objectName.toStdString();
        return false;
    }
    target->forceActiveFocus();
    settle();
    typeText(text);
    return true;
}

void QmlHarness::typeText(const QString &text)
{
    // One key event a character (surrogate pairs together), text carried in the event, so any
    // script types the same way.
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString piece = text.mid(i, length);
        i += length - 1;
        const int key = piece.size() == 1 && piece.at(0).isLetterOrNumber() && piece.at(0).unicode() < 128
            ? piece.at(0).toUpper().unicode()
            : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, piece);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, piece);
        QGuiApplication::sendEvent(m_window, &press);
        QGuiApplication::sendEvent(m_window, &release);
    }
    settle();
}

void QmlHarness::keyClick(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(m_window.data(), key, modifiers);
    settle();
}

void QmlHarness::keySequence(const QKeySequence &sequence)
{
    QTest::keySequence(m_window.data(), sequence);
    settle();
}

bool QmlHarness::waitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    return QTest::qWaitFor(condition, int(timeout.count()));
}

void QmlHarness::drawFrame()
{
    // Positioners and layouts place their items at the polish before a frame: until then a page
    // just shown may have one item still lying over another, where no user could click yet.
    if (!m_window || !m_window->isExposed())
        return;
    QSignalSpy drawn(m_window, &QQuickWindow::frameSwapped);
    m_window->update();
    drawn.wait(2000);
}

void QmlHarness::settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QString QmlHarness::screenshotDirectory()
{
    QString base = qEnvironmentVariable("MARL_BUILD_DIR");
    if (base.isEmpty())
        base = QDir::currentPath();
    QString suite = QStringLiteral("misc");
    if (const auto *info = ::testing::UnitTest::GetInstance()->current_test_info())
        suite = QString::fromUtf8(info->test_suite_name());
    const QString dir = base + QStringLiteral("/screenshots/") + safeFileName(suite);
    QDir().mkpath(dir);
    return dir;
}

QString QmlHarness::grab(const QString &name)
{
    if (!m_window) {
        ADD_FAILURE() << "no window to grab";
        return {};
    }
    settle();
    const QImage image = m_window->grabWindow();
    const QString path = screenshotDirectory() + QLatin1Char('/') + safeFileName(name) + QStringLiteral(".png");
    if (image.isNull() || !image.save(path, "PNG")) {
        ADD_FAILURE() << "could not save the screenshot " << path.toStdString();
        return {};
    }
    return path;
}

QStringList QmlHarness::warnings() const
{
    return m_warnings;
}

void QmlHarness::expectWarning(const QRegularExpression &pattern)
{
    m_expected.push_back(pattern);
}

void QmlHarness::clearWarnings()
{
    m_warnings.clear();
}

} // namespace marl::test
