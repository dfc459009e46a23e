#include "Adapters/Linux/InputSynth.h"

#include "Adapters/Linux/AtspiBus.h"
#include "Adapters/Linux/AtspiReader.h"
#include "Adapters/Linux/SpareKeys.h"
#include "Adapters/Linux/X11Windows.h"
#include "Adapters/Linux/XKeyboard.h"
#include "Adapters/WindowMatch.h"
#include "Runtime/Graphemes.h"
#include "Windows/X11Desktop.h"

#include <QMutex>
#include <QThread>
#include <QTimer>

#include <QCoroTimer>

#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace marl {

namespace {

using namespace std::chrono_literals;

ComputerError needsApp()
{
    return ComputerError::badRequest(QStringLiteral("Input needs a specific running app."));
}

ComputerError notAddressedMouse()
{
    return ComputerError::stale(QStringLiteral("Marl could not address that exact window. No mouse event was sent. Observe again."));
}

ComputerError notAddressedKey()
{
    return ComputerError::stale(QStringLiteral("Marl could not address that exact window. No key was sent. Observe again."));
}

ComputerError noEvent()
{
    return ComputerError::internal(QStringLiteral("The system did not create an input event."));
}

struct Pointer {
    qint16 x = 0;
    qint16 y = 0;
};

std::optional<Pointer> pointer(X11Desktop &x11)
{
    auto *reply = xcb_query_pointer_reply(x11.connection(), xcb_query_pointer(x11.connection(), x11.root()), nullptr);
    if (!reply)
        return std::nullopt;
    Pointer p{reply->root_x, reply->root_y};
    std::free(reply);
    return p;
}

// The target of a mouse event: the process's window that is the accessibility window, holding
// the point, with nothing above it there. A window that another covers there is raised first, as
// a person would bring it forward; where it stays covered, the answer says so (the agent's
// observing again changed nothing). The point comes back in the X server's pixels, through the
// scale the window was matched at.
struct Aim {
    quint32 window = 0;
    qint16 x = 0;
    qint16 y = 0;
};

ComputerResult<Aim> addressable(X11Desktop &x11, const QPointF &at, qint32 pid, const AXWindowInfo &window,
                                const std::optional<X11Windows::Window> &match)
{
    if (pid < 1 || !window.frame.contains(at))
        return fail(notAddressedMouse());
    if (!match || !match->viewable || match->hidden)
        return fail(notAddressedMouse());
    const QPointF onScreen = WindowMatch::toScreen(at, match->scale);
    const Aim aim{match->id, qint16(std::floor(onScreen.x())), qint16(std::floor(onScreen.y()))};
    const QRectF point(aim.x, aim.y, 1, 1);
    if (!match->frame.intersects(point))
        return fail(notAddressedMouse());
    if (!X11Windows::covered(x11, match->id, point))
        return aim;
    x11.activate(match->id);
    for (int i = 0; i < 40; ++i) {
        QThread::msleep(25);
        if (!X11Windows::covered(x11, match->id, point))
            return aim;
    }
    return fail(ComputerError::stale(QStringLiteral("Another window covers that point of the ") + window.title
                                     + QStringLiteral(" window, and it did not come forward when Marl raised it. No mouse event "
                                                      "was sent. Ask the user to move the window in front, then observe again.")));
}

} // namespace

// The keys lent to characters the layout lacks, given back a while after their last use.
struct InputSynth::Spare {
    QMutex lock;
    SpareKeys keys;
    quint64 uses = 0;
    std::shared_ptr<X11Desktop> x11;

    void giveBack()
    {
        if (!keys.empty() && x11)
            keys.restore(x11->connection());
    }
};

InputSynth::InputSynth(std::shared_ptr<PostedInputClock> posted) : m_posted(std::move(posted)), m_spare(std::make_shared<Spare>())
{
    // Once a run: keys an earlier one lent before it ended are given back.
    static std::once_flag leftBehind;
    std::call_once(leftBehind, [] {
        if (const auto x11 = X11Windows::desktop())
            SpareKeys::giveBackLeftBehind(x11->connection());
    });
}

InputSynth::~InputSynth()
{
    QMutexLocker locked(&m_spare->lock);
    m_spare->giveBack();
}

bool InputSynth::canPost()
{
    const auto x11 = X11Windows::desktop();
    if (!x11)
        return false;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(x11->connection(), &xcb_test_id);
    return extension && extension->present;
}

void InputSynth::fake(X11Desktop &x11, quint8 type, quint8 detail, qint16 x, qint16 y)
{
    m_posted->stamp();
    xcb_test_fake_input(x11.connection(), type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? x11.root() : XCB_NONE,
                        x, y, 0);
}

std::vector<QString> InputSynth::chunks(const QString &text, int limit)
{
    std::vector<QString> out;
    QString current;
    for (const QString &character : text::graphemes(text)) {
        if (!current.isEmpty() && current.size() + character.size() > limit) {
            out.push_back(current);
            current.clear();
        }
        current += character;
    }
    if (!current.isEmpty())
        out.push_back(current);
    return out;
}

int InputSynth::wheelClicks(qint32 pixels)
{
    if (pixels == 0)
        return 0;
    const qint64 magnitude = std::abs(qint64(pixels));
    return int(std::max<qint64>(1, (magnitude + 50) / 100));
}

ComputerResult<void> InputSynth::click(const QPointF &at, qint32 pid, const AXWindowInfo &window)
{
    if (pid < 1)
        return fail(needsApp());
    const auto x11 = X11Windows::desktop();
    if (!x11)
        return fail(notAddressedMouse());
    const auto target = addressable(*x11, at, pid, window, settledTarget(*x11, pid, window));
    if (!target)
        return fail(target.error());
    const auto before = pointer(*x11);
    fake(*x11, XCB_MOTION_NOTIFY, 0, target->x, target->y);
    fake(*x11, XCB_BUTTON_PRESS, 1);
    // Toolkits drop a release that arrives with its press; the pointer goes back only after.
    x11->sync();
    QThread::msleep(clickGap.count());
    fake(*x11, XCB_BUTTON_RELEASE, 1);
    x11->sync();
    QThread::msleep(clickGap.count());
    if (before)
        fake(*x11, XCB_MOTION_NOTIFY, 0, before->x, before->y);
    x11->sync();
    return {};
}

ComputerResult<void> InputSynth::scroll(qint32 dx, qint32 dy, const QPointF &at, qint32 pid, const AXWindowInfo &window)
{
    if (pid < 1)
        return fail(needsApp());
    const auto x11 = X11Windows::desktop();
    if (!x11)
        return fail(notAddressedMouse());
    const auto target = addressable(*x11, at, pid, window, settledTarget(*x11, pid, window));
    if (!target)
        return fail(target.error());
    const auto before = pointer(*x11);
    fake(*x11, XCB_MOTION_NOTIFY, 0, target->x, target->y);
    // Buttons 4 and 5 turn the wheel up and down, 6 and 7 left and right.
    const auto turn = [&](quint8 button, int clicks) {
        for (int i = 0; i < clicks; ++i) {
            fake(*x11, XCB_BUTTON_PRESS, button);
            fake(*x11, XCB_BUTTON_RELEASE, button);
        }
        x11->sync();
        QThread::msleep(clicks ? clickGap.count() : 0);
    };
    turn(dy > 0 ? 4 : 5, wheelClicks(dy));
    turn(dx > 0 ? 6 : 7, wheelClicks(dx));
    if (before)
        fake(*x11, XCB_MOTION_NOTIFY, 0, before->x, before->y);
    x11->sync();
    return {};
}

std::optional<X11Windows::Window> InputSynth::settledTarget(X11Desktop &x11, qint32 pid, const AXWindowInfo &window)
{
    // A program laying its window out (atril fitting its page at start-up, Firefox growing to its
    // maximized size) has its X11 window at the new size while its accessibility frame still reads
    // the old one: it matches nothing, or matches at a scale that is no scale. It is read again
    // for a moment while its accessibility frame stays as it was: a match at 1 is taken at once,
    // one at another scale once two readings in a row find the same window, frame and scale.
    const auto confirmed = [&](const X11Windows::Window &w) {
        QMutexLocker lock(&m_confirmedLock);
        return m_confirmed && m_confirmed->window == w.id && m_confirmed->x11 == w.frame && m_confirmed->frame == window.frame
            && m_confirmed->scale == w.scale;
    };
    if (pid < 1)
        return std::nullopt;
    auto previous = X11Windows::addressed(x11, pid, window.frame, window.title);
    if (previous && (previous->scale == 1 || confirmed(*previous)))
        return previous;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    while (std::chrono::steady_clock::now() < deadline) {
        QThread::msleep(40);
        if (windowNow) {
            const auto now = windowNow(window.handle);
            if (!now || !WindowMatch::close(now->frame, window.frame))
                return std::nullopt;
        }
        auto match = X11Windows::addressed(x11, pid, window.frame, window.title);
        if (match && match->scale == 1)
            return match;
        if (match && previous && match->id == previous->id && match->frame == previous->frame && match->scale == previous->scale) {
            QMutexLocker lock(&m_confirmedLock);
            m_confirmed = Confirmed{match->id, match->frame, window.frame, match->scale};
            return match;
        }
        previous = match;
    }
    return std::nullopt;
}

InputSynth::Focus InputSynth::focusWindow(X11Desktop &x11, qint32 pid, const AXWindowInfo &window)
{
    // X11 sends keys to the focus window only: bring the checked window forward first. Only that
    // window holding the focus will do; a dialog of the same process above it would take the key.
    const auto target = settledTarget(x11, pid, window);
    if (!target || !target->viewable || target->hidden)
        return Focus::elsewhere;
    if (x11.focusClient() == target->id)
        return Focus::ready;
    x11.activate(target->id);
    for (int i = 0; i < 25; ++i) {
        if (x11.focusClient() == target->id)
            return Focus::ready;
        QThread::msleep(12);
    }
    return Focus::elsewhere;
}

QCoro::Task<ComputerResult<void>> InputSynth::press(Keystroke keystroke, qint32 pid, AXWindowInfo window)
{
    if (pid < 1)
        co_return fail(needsApp());
    const auto x11 = X11Windows::desktop();
    if (!x11 || focusWindow(*x11, pid, window) != Focus::ready)
        co_return fail(notAddressedKey());
    XKeyboard keyboard(x11->connection());
    const auto sym = XKeyboard::keysymFor(keystroke.keyCode);
    const auto key = sym ? keyboard.key(*sym) : std::nullopt;
    std::vector<quint8> modifiers;
    const auto modifierKey = [&](quint32 modifierSym) {
        if (const auto k = keyboard.key(modifierSym); k && std::find(modifiers.begin(), modifiers.end(), k->keycode) == modifiers.end())
            modifiers.push_back(k->keycode);
    };
    for (const KeyModifier m : keystroke.modifiers) {
        switch (m) {
        case KeyModifier::command:
        case KeyModifier::control: modifierKey(XKB_KEY_Control_L); break;
        case KeyModifier::option: modifierKey(XKB_KEY_Alt_L); break;
        case KeyModifier::shift: modifierKey(XKB_KEY_Shift_L); break;
        }
    }
    const std::size_t wanted = keystroke.modifiers.size()
        - (keystroke.modifiers.contains(KeyModifier::command) && keystroke.modifiers.contains(KeyModifier::control) ? 1 : 0);
    if (!key || modifiers.size() < wanted)
        co_return fail(noEvent());
    for (const quint8 m : modifiers)
        fake(*x11, XCB_KEY_PRESS, m);
    fake(*x11, XCB_KEY_PRESS, key->keycode);
    xcb_flush(x11->connection());
    QTimer gap;
    gap.setSingleShot(true);
    gap.start(pressGap);
    co_await gap;
    // The key is never left down.
    fake(*x11, XCB_KEY_RELEASE, key->keycode);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        fake(*x11, XCB_KEY_RELEASE, *it);
    x11->sync();
    co_return ComputerResult<void>{};
}

std::optional<ComputerResult<void>> InputSynth::typeIntoText(const QString &chunk, qint32 pid)
{
    if (!focusedElement)
        return std::nullopt;
    const auto handle = focusedElement(pid);
    const auto ref = handle ? refOf(*handle) : std::nullopt;
    const auto bus = AtspiBus::shared();
    if (!ref || !bus)
        return std::nullopt;
    AtspiReader reader(bus);
    const QString editable = QStringLiteral("org.a11y.atspi.EditableText");
    const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
    if (!reader.interfacesOf(*ref).contains(editable) || !AtspiState::has(reader.stateBits(*ref), AtspiState::editable)
        || !bus->insertsText(ref->service))
        return std::nullopt;
    const auto integer = [](const AtspiReply &reply, int at = 0) -> std::optional<qint64> {
        if (!reply.ok() || reply.arguments.size() <= at)
            return std::nullopt;
        return AtspiValue::integer(reply.arguments[at]);
    };
    const auto failed = [] {
        return ComputerResult<void>(fail(ComputerError::uncertain(QStringLiteral("The app did not take the typed text. Observe again."))));
    };
    // A selection is replaced, as a keyboard would. A busy program may let the caret's read run
    // out: it is asked again, twice at most, before the chunk is said not to be taken.
    AtspiReply caretReply = bus->property(*ref, textInterface, QStringLiteral("CaretOffset"));
    for (int again = 0; again < 2 && caretReply.error == AtspiReply::Error::timeout; ++again)
        caretReply = bus->property(*ref, textInterface, QStringLiteral("CaretOffset"));
    qint64 caret = integer(caretReply).value_or(-1);
    if (integer(bus->call(*ref, textInterface, QStringLiteral("GetNSelections"))).value_or(0) > 0) {
        const AtspiReply selection = bus->call(*ref, textInterface, QStringLiteral("GetSelection"), {QVariant::fromValue(0)});
        const auto start = integer(selection, 0);
        const auto end = integer(selection, 1);
        if (start && end && *end > *start) {
            if (!bus->call(*ref, editable, QStringLiteral("DeleteText"), {QVariant::fromValue(int(*start)), QVariant::fromValue(int(*end))},
                           AtspiTimeout::action).ok())
                return failed();
            caret = *start;
        }
    }
    if (caret < 0)
        return failed();
    // The length argument is in UTF-16 units to Qt and in UTF-8 bytes to the toolkits behind
    // ATK; the caret moves by the toolkit's own unit of offsets.
    const bool utf16 = bus->countsUtf16(ref->service);
    const int length = int(utf16 ? chunk.size() : chunk.toUcs4().size());
    const int bytes = int(utf16 ? chunk.size() : chunk.toUtf8().size());
    const AtspiReply inserted = bus->call(*ref, editable, QStringLiteral("InsertText"),
                                          {QVariant::fromValue(int(caret)), chunk, QVariant::fromValue(bytes)},
                                          AtspiTimeout::action);
    if (!inserted.ok() || (!inserted.arguments.isEmpty() && !AtspiValue::boolean(inserted.arguments.constFirst()).value_or(true)))
        return failed();
    // A field that completes what is typed (thunar's location bar) may already have added the rest
    // of a name, selected after the caret: moving the caret would drop that selection and leave
    // the completion in the text, where the next chunk typed the same letters again. The next
    // chunk replaces the selection instead, as typed keys would.
    if (integer(bus->call(*ref, textInterface, QStringLiteral("GetNSelections"))).value_or(0) > 0)
        return ComputerResult<void>{};
    bus->call(*ref, textInterface, QStringLiteral("SetCaretOffset"), {QVariant::fromValue(int(caret) + length)},
              AtspiTimeout::action);
    return ComputerResult<void>{};
}

ComputerResult<void> InputSynth::typeAsKeys(X11Desktop &x11, const QString &chunk, qint32 pid, const AXWindowInfo &window)
{
    if (focusWindow(x11, pid, window) != Focus::ready)
        return fail(notAddressedKey());
    XKeyboard keyboard(x11.connection());
    const auto shift = keyboard.key(XKB_KEY_Shift_L);
    const auto noKey = [] {
        return fail(ComputerError::uncertain(QStringLiteral("This keyboard layout has no key for a character of the text. Nothing was typed.")));
    };
    QMutexLocker locked(&m_spare->lock);
    std::vector<XKeyboard::Key> keys;
    std::vector<std::size_t> lent; // the places of characters that need a spare key
    std::vector<quint32> lentSyms;
    for (const char32_t c : chunk.toUcs4()) {
        const quint32 sym = XKeyboard::keysymForCharacter(c);
        if (sym == XKB_KEY_NoSymbol)
            return noKey();
        const auto bound = m_spare->keys.bound().find(sym);
        const auto key = bound == m_spare->keys.bound().end() ? keyboard.key(sym) : std::nullopt;
        if (!key || (key->shift && !shift)) {
            lent.push_back(keys.size());
            lentSyms.push_back(sym);
            keys.push_back({});
            continue;
        }
        keys.push_back(*key);
    }
    if (!lent.empty()) {
        const auto codes = m_spare->keys.bind(x11.connection(), lentSyms);
        if (!codes)
            return noKey();
        m_spare->x11 = X11Windows::desktop();
        for (std::size_t i = 0; i < lent.size(); ++i)
            keys[lent[i]] = XKeyboard::Key{(*codes)[i], false};
    }
    for (const XKeyboard::Key &key : keys) {
        if (key.shift)
            fake(x11, XCB_KEY_PRESS, shift->keycode);
        fake(x11, XCB_KEY_PRESS, key.keycode);
        fake(x11, XCB_KEY_RELEASE, key.keycode);
        if (key.shift)
            fake(x11, XCB_KEY_RELEASE, shift->keycode);
    }
    x11.sync();
    if (!m_spare->keys.empty()) {
        // A program may look the key up only when it handles it: the map stays a while.
        const quint64 use = ++m_spare->uses;
        QTimer::singleShot(spareKeyHold, [weak = std::weak_ptr<Spare>(m_spare), use] {
            if (const auto spare = weak.lock()) {
                QMutexLocker held(&spare->lock);
                if (spare->uses == use)
                    spare->giveBack();
            }
        });
    }
    return {};
}

ComputerResult<void> InputSynth::type(const QString &chunk, qint32 pid, const AXWindowInfo &window)
{
    if (chunk.isEmpty())
        return {};
    if (pid < 1)
        return fail(needsApp());
    if (auto typed = typeIntoText(chunk, pid))
        return *typed;
    const auto x11 = X11Windows::desktop();
    if (!x11)
        return fail(notAddressedKey());
    return typeAsKeys(*x11, chunk, pid, window);
}

} // namespace marl
