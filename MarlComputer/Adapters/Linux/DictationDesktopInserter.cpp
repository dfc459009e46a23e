#include "Adapters/Linux/DictationDesktopInserter.h"

#include "Adapters/Linux/AtspiBus.h"
#include "Adapters/Linux/AtspiFocus.h"
#include "Adapters/Linux/AtspiRoles.h"
#include "Adapters/Linux/X11ClipboardReader.h"
#include "Adapters/Linux/XKeyboard.h"
#include "Runtime/Worker.h"
#include "Windows/X11Desktop.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

namespace marl {

namespace {
constexpr quint8 controlLeft = 37, shiftLeft = 50, fallbackV = 55;
const QString atspiAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString atspiText = QStringLiteral("org.a11y.atspi.Text");

bool hasState(quint64 states, quint32 state) { return (states >> state) & 1; }

// Marl's own focused text field, when it takes text.
QObject *localEditor()
{
    QObject *item = QGuiApplication::focusObject();
    if (!item)
        return nullptr;
    // A field made in QML has a class of its own (TextField_QMLTYPE_12) on top of Qt's.
    const bool input = item->inherits("QQuickTextInput"); // TextField too
    const bool edit = item->inherits("QQuickTextEdit");   // TextArea too
    if (!input && !edit)
        return nullptr;
    if (item->property("readOnly").toBool() || !item->property("enabled").toBool())
        return nullptr;
    // TextInput.Password and PasswordEchoOnEdit
    if (input && (item->property("echoMode").toInt() == 2 || item->property("echoMode").toInt() == 3))
        return nullptr;
    return item;
}
} // namespace

std::optional<ClipboardSnapshot> ClipboardSnapshot::of(const QMimeData *data)
{
    ClipboardSnapshot snapshot;
    if (!data)
        return snapshot;
    qsizetype total = 0;
    for (const QString &format : data->formats()) {
        const QByteArray bytes = data->data(format);
        total += bytes.size();
        if (total > cap)
            return std::nullopt;
        snapshot.formats.append({format, bytes});
    }
    return snapshot;
}

QMimeData *ClipboardSnapshot::toMimeData() const
{
    auto *data = new QMimeData;
    for (const auto &[format, bytes] : formats)
        data->setData(format, bytes);
    return data;
}

DictationDesktopInserter::DictationDesktopInserter(std::shared_ptr<PostedInputClock> posted, Clock &clock, QObject *parent)
    : QObject(parent), m_posted(std::move(posted)), m_clock(clock)
{
    post = [](bool terminal) { return postWithXTest(terminal); };
    postingAvailable = [] { return isX11Session(); };
    readForeign = []() -> std::optional<ClipboardSnapshot> {
        X11ClipboardRead read = X11ClipboardRead::read(ClipboardSnapshot::cap);
        if (read.status != X11ClipboardRead::Status::read)
            return std::nullopt;
        return ClipboardSnapshot{std::move(read.formats)};
    };
}

DictationDesktopInserter::~DictationDesktopInserter()
{
    if (m_restoreTimer)
        m_clock.cancel(m_restoreTimer);
}

bool DictationDesktopInserter::isTerminalClass(const QStringList &wmClass)
{
    static const QStringList known = {
        QStringLiteral("xterm"), QStringLiteral("uxterm"), QStringLiteral("gnome-terminal-server"), QStringLiteral("gnome-terminal"),
        QStringLiteral("konsole"), QStringLiteral("xfce4-terminal"), QStringLiteral("terminator"), QStringLiteral("tilix"),
        QStringLiteral("alacritty"), QStringLiteral("kitty"), QStringLiteral("urxvt"), QStringLiteral("rxvt"),
        QStringLiteral("st-256color"), QStringLiteral("lxterminal"), QStringLiteral("mate-terminal"), QStringLiteral("qterminal"),
        QStringLiteral("wezterm"), QStringLiteral("foot"), QStringLiteral("kgx"), QStringLiteral("terminology"),
    };
    for (const QString &name : wmClass) {
        if (known.contains(name.toLower()))
            return true;
    }
    return false;
}

std::optional<DictationInserter::Editor> DictationDesktopInserter::focusedEditor()
{
    if (QObject *item = localEditor())
        return Editor{QStringLiteral("local:%1").arg(quintptr(item), 0, 16), false, true};
    if (QGuiApplication::focusWindow())
        return std::nullopt; // one of our own windows has the keys, and no text field
    X11Desktop x11;
    const std::optional<quint32> window = x11.connected() ? x11.focusClient() : std::nullopt;
    // The window with the keys, when no field in it can be confirmed: a paste could land
    // anywhere in it, so the words are only copied.
    const auto copyOnly = [&]() -> std::optional<Editor> {
        if (!window)
            return std::nullopt;
        return Editor{QStringLiteral("x11:%1").arg(*window), isTerminalClass(x11.wmClass(*window)), false, true};
    };
    AtspiFocus *focus = AtspiFocus::shared();
    const auto bus = AtspiBus::shared();
    if (!focus || !bus)
        return copyOnly();
    // The last focus event says nothing about where the focus went since (a window without
    // accessibility sends none): the element must still be focused, in the process with the keys.
    const auto element = focus->last();
    if (!element || element->isNull())
        return copyOnly();
    const AtspiReply role = bus->call(*element, atspiAccessible, QStringLiteral("GetRole"));
    const AtspiReply state = bus->call(*element, atspiAccessible, QStringLiteral("GetState"));
    if (!role.ok() || !state.ok() || role.arguments.isEmpty() || state.arguments.isEmpty())
        return copyOnly();
    const int roleValue = role.arguments.constFirst().toInt();
    const auto states = AtspiValue::states(state.arguments.constFirst());
    if (!states)
        return copyOnly();
    const auto pid = bus->pidOf(element->service);
    if (!hasState(*states, AtspiState::focused) || !window || !pid || x11.pid(*window) != *pid)
        return copyOnly();
    if (roleValue == int(AtspiRole::passwordText))
        return std::nullopt;
    const bool terminal = roleValue == int(AtspiRole::terminal);
    if (!terminal && (!hasState(*states, AtspiState::editable) || !hasState(*states, AtspiState::enabled)))
        return std::nullopt;
    const bool terminalWindow = terminal || isTerminalClass(x11.wmClass(*window));
    return Editor{element->service + element->path, terminalWindow, false};
}

QCoro::Task<std::optional<QString>> DictationDesktopInserter::characterBeforeCaret(Editor editor)
{
    if (editor.local) {
        QObject *item = localEditor();
        if (!item)
            co_return std::nullopt;
        const QString text = item->property("text").toString();
        const int caret = item->property("cursorPosition").toInt();
        if (caret <= 0 || caret > text.size())
            co_return std::nullopt;
        co_return QString(text.at(caret - 1));
    }
    const auto bus = AtspiBus::shared();
    AtspiFocus *focus = AtspiFocus::shared();
    if (!bus || !focus)
        co_return std::nullopt;
    const auto element = focus->last();
    if (!element || element->service + element->path != editor.id)
        co_return std::nullopt;
    const AtspiReply caret = bus->property(*element, atspiText, QStringLiteral("CaretOffset"), 250);
    if (!caret.ok() || caret.arguments.isEmpty())
        co_return std::nullopt;
    const int offset = caret.arguments.constFirst().toInt();
    if (offset <= 0)
        co_return std::nullopt;
    const AtspiReply text = bus->call(*element, atspiText, QStringLiteral("GetText"), {offset - 1, offset}, 250);
    if (!text.ok() || text.arguments.isEmpty())
        co_return std::nullopt;
    const QString before = text.arguments.constFirst().toString();
    if (before.isEmpty())
        co_return std::nullopt;
    co_return before;
}

bool DictationDesktopInserter::canPost()
{
    return postingAvailable && postingAvailable();
}

void DictationDesktopInserter::copy(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    clipboard->setText(text);
}

QCoro::Task<std::optional<ClipboardSnapshot>> DictationDesktopInserter::snapshot()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Our own data is at hand (its bytes are shared, not copied); another client's comes over
    // the X connection, which for a large picture takes long enough to stall the interface.
    if (clipboard->ownsClipboard() || !readForeign || QGuiApplication::platformName() != u"xcb")
        co_return ClipboardSnapshot::of(clipboard->mimeData());
    co_return co_await onWorker(readForeign);
}

QCoro::Task<DictationInserter::Outcome> DictationDesktopInserter::paste(QString text, Editor editor, std::function<bool()> allowed)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        co_return Outcome::failed;
    if (!canPost() || editor.copyOnly) {
        if (allowed && !allowed())
            co_return Outcome::failed;
        copy(text);
        co_return Outcome::copied;
    }
    QPointer<DictationDesktopInserter> self(this);
    // A paste that follows another before its restore keeps the first snapshot: it is the user's.
    const bool restorePending = m_restoreTimer != 0;
    std::optional<ClipboardSnapshot> saved;
    if (!restorePending) {
        saved = co_await snapshot();
        if (!self)
            co_return Outcome::failed;
    }
    if (allowed && !allowed())
        co_return Outcome::failed;
    if (!restorePending)
        m_saved = std::move(saved);
    auto *data = new QMimeData;
    data->setText(text);
    data->setData(transientType, {});
    data->setData(autoGeneratedType, {});
    clipboard->setMimeData(data);
    m_ours = clipboard->mimeData();
    m_written = text.toUtf8();
    m_lastPaste = m_posted ? m_posted->now() : std::chrono::milliseconds(m_clock.monotonic());
    const bool posted = post && post(editor.terminal);
    ++m_generation;
    if (m_restoreTimer)
        m_clock.cancel(m_restoreTimer);
    m_restoreTimer = 0;
    if (!posted) {
        // The user is told to paste: the words stay, as the user's own copy.
        m_saved.reset();
        m_ours = nullptr;
        copy(text);
        co_return Outcome::copied;
    }
    const quint64 generation = m_generation;
    m_restoreTimer = m_clock.schedule(restoreDelay, [self, generation] {
        if (self)
            self->restore(generation);
    });
    co_return Outcome::pasted;
}

void DictationDesktopInserter::restore(quint64 generation)
{
    m_restoreTimer = 0;
    if (generation != m_generation || !m_saved)
        return;
    const ClipboardSnapshot saved = std::move(*m_saved);
    m_saved.reset();
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    const QMimeData *now = clipboard->mimeData();
    // Only what is still ours and unchanged goes back; another writer's content stays.
    // Another writer's data is a different object (Qt drops ours when it loses the selection).
    if (!now || now != m_ours || !now->hasFormat(transientType) || now->text().toUtf8() != m_written)
        return;
    m_ours = nullptr;
    if (saved.formats.isEmpty())
        clipboard->clear();
    else
        clipboard->setMimeData(saved.toMimeData());
}

bool DictationDesktopInserter::postWithXTest(bool terminal)
{
    X11Desktop x11;
    if (!x11.connected())
        return false;
    xcb_connection_t *c = x11.connection();
    XKeyboard keyboard(c);
    quint8 v = fallbackV;
    if (keyboard.valid()) {
        if (const auto key = keyboard.key(XKB_KEY_v))
            v = key->keycode;
    }
    const auto press = [c](quint8 type, quint8 code) {
        xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    };
    press(XCB_KEY_PRESS, controlLeft);
    if (terminal)
        press(XCB_KEY_PRESS, shiftLeft);
    press(XCB_KEY_PRESS, v);
    press(XCB_KEY_RELEASE, v);
    if (terminal)
        press(XCB_KEY_RELEASE, shiftLeft);
    press(XCB_KEY_RELEASE, controlLeft);
    // A round trip before the connection closes: the server drops the requests it has not yet
    // run when a client hangs up, which under load left V unpressed and Ctrl held down.
    x11.sync();
    return !xcb_connection_has_error(c);
}

} // namespace marl
