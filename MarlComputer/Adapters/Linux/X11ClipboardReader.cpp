/*
 * Copies what the CLIPBOARD owner offers through the X selection protocol, using a throwaway
 * window that receives the answers. read opens a connection and runs one SelectionReader, which
 * asks for TARGETS, picks the best text name and the other MIME types, and converts them one after
 * another through a single property. m_total grows across all of them. Passing the cap or getting
 * no target list discards everything, while a single format that fails is just left out.
 */
#include "Adapters/Linux/X11ClipboardReader.h"

#include "Windows/X11Desktop.h"

#include <QElapsedTimer>

#include <xcb/xcb.h>

#include <poll.h>

#include <cstdlib>
#include <memory>

namespace marl {

namespace {

// xcb allocates replies and events with malloc, so they are released with free, not delete.
template<typename T>
using Owned = std::unique_ptr<T, decltype(&std::free)>;

template<typename T>
Owned<T> own(T *value)
{
    return Owned<T>(value, &std::free);
}

// Serves a single run: the window, m_total and m_over are not reset for a second one.
class SelectionReader {
public:
    SelectionReader(X11Desktop &x11, qsizetype cap, std::chrono::milliseconds timeout)
        : m_x11(x11), m_c(x11.connection()), m_cap(cap), m_timeout(int(timeout.count()))
    {
    }

    X11ClipboardRead run()
    {
        X11ClipboardRead out;
        m_selection = m_x11.atom("CLIPBOARD");
        m_property = m_x11.atom("MARL_CLIPBOARD_READ");
        m_incr = m_x11.atom("INCR");
        const quint32 targetsAtom = m_x11.atom("TARGETS");
        if (m_selection == XCB_ATOM_NONE || m_property == XCB_ATOM_NONE)
            return out;
        auto owner = own(xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, m_selection), nullptr));
        if (!owner)
            return out;
        // Reported as read, so that an empty clipboard can be told from a failure.
        if (owner->owner == XCB_NONE) {
            out.status = X11ClipboardRead::Status::read;
            return out;
        }
        m_window = xcb_generate_id(m_c);
        // Incremental transfers are announced by PropertyNotify on this window, so the mask is set
        // before the first conversion.
        const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, m_x11.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        const auto targets = convert(targetsAtom);
        if (!targets)
            return finish(out, m_over ? X11ClipboardRead::Status::overCap : X11ClipboardRead::Status::failed);
        QList<quint32> atoms;
        // TARGETS is a list of 4-byte atoms; a trailing partial one is ignored, so 10 bytes give 2
        // atoms.
        for (qsizetype i = 0; i + 4 <= targets->size(); i += 4)
            atoms.append(*reinterpret_cast<const quint32 *>(targets->constData() + i));
        // Text once, from the best of its names; every other MIME type as it is.
        QString textTarget;
        quint32 textAtom = XCB_ATOM_NONE;
        QList<std::pair<QString, quint32>> others;
        const QStringList textNames = {QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain;charset=utf-8"),
                                       QStringLiteral("text/plain"), QStringLiteral("STRING")};
        // A lower rank is better, and the list's size stands for none yet: when STRING (3) and
        // then UTF8_STRING (0) are offered, the rank goes 4, 3, 0 and UTF8_STRING is used.
        int textRank = int(textNames.size());
        for (quint32 atom : atoms) {
            const QString name = atomName(atom);
            if (const int rank = int(textNames.indexOf(name)); rank >= 0) {
                if (rank < textRank) {
                    textRank = rank;
                    textTarget = name;
                    textAtom = atom;
                }
            } else if (name.contains(u'/') && !name.startsWith(QStringLiteral("text/plain;"))) {
                others.append({name, atom});
            }
        }
        if (textAtom != XCB_ATOM_NONE) {
            auto bytes = convert(textAtom);
            if (m_over)
                return finish(out, X11ClipboardRead::Status::overCap);
            if (bytes) {
                // STRING is Latin-1 by X convention, while the result promises UTF-8: the byte E9
                // becomes C3 A9.
                if (textTarget == u"STRING")
                    bytes = QString::fromLatin1(*bytes).toUtf8();
                out.formats.append({QStringLiteral("text/plain"), *bytes});
            }
        }
        for (const auto &[name, atom] : others) {
            const auto bytes = convert(atom);
            if (m_over)
                return finish(out, X11ClipboardRead::Status::overCap);
            if (bytes)
                out.formats.append({name, *bytes});
        }
        return finish(out, X11ClipboardRead::Status::read);
    }

private:
    X11ClipboardRead finish(X11ClipboardRead &out, X11ClipboardRead::Status status)
    {
        if (m_window)
            xcb_destroy_window(m_c, m_window);
        xcb_flush(m_c);
        out.status = status;
        // Formats read before a failure are not handed out as if they were the whole clipboard.
        if (status != X11ClipboardRead::Status::read)
            out.formats.clear();
        return std::move(out);
    }

    QString atomName(quint32 atom)
    {
        auto reply = own(xcb_get_atom_name_reply(m_c, xcb_get_atom_name(m_c, atom), nullptr));
        if (!reply)
            return {};
        return QString::fromLatin1(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
    }

    // The next event of ours, or nothing once `m_timeout` has passed without one.
    Owned<xcb_generic_event_t> next(const std::function<bool(xcb_generic_event_t *)> &wanted)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            // Queued events are drained before waiting, since poll sees the socket but not what
            // xcb has already read from it. Unwanted events are freed and dropped.
            while (auto event = own(xcb_poll_for_event(m_c))) {
                if (wanted(event.get()))
                    return event;
            }
            if (xcb_connection_has_error(m_c))
                return own<xcb_generic_event_t>(nullptr);
            // The timer spans the whole wait, so unrelated events do not extend it.
            const qint64 left = m_timeout - timer.elapsed();
            if (left <= 0)
                return own<xcb_generic_event_t>(nullptr);
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            ::poll(&fd, 1, int(left));
        }
    }

    // Reads and deletes our property; nothing when it is missing or the total passes the cap.
    std::optional<QByteArray> take(quint32 *type)
    {
        // The length is asked in 4-byte units, plus one so that data past the cap shows: with 10
        // bytes left, 10 / 4 + 1 = 3 units fetch up to 12 bytes, and 11 or more count as over.
        const qsizetype room = m_cap - m_total;
        auto reply = own(xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 1, m_window, m_property, XCB_ATOM_ANY, 0, quint32(room / 4 + 1)), nullptr));
        if (!reply)
            return std::nullopt;
        *type = reply->type;
        const int length = xcb_get_property_value_length(reply.get());
        // An INCR property holds a size hint and no data, so it is not counted; its pieces are, as
        // each is taken.
        if (reply->type != m_incr) {
            m_total += length;
            if (m_total > m_cap || reply->bytes_after > 0) {
                m_over = true;
                return std::nullopt;
            }
        }
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
    }

    std::optional<QByteArray> convert(quint32 target)
    {
        xcb_delete_property(m_c, m_window, m_property);
        xcb_convert_selection(m_c, m_window, m_selection, target, m_property, XCB_CURRENT_TIME);
        xcb_flush(m_c);
        // A late answer to an earlier request that timed out is not this one's.
        auto notify = next([this, target](xcb_generic_event_t *e) {
            if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            auto *n = reinterpret_cast<xcb_selection_notify_event_t *>(e);
            return n->requestor == m_window && n->target == target;
        });
        // An owner refuses a format by answering with no property.
        if (!notify || reinterpret_cast<xcb_selection_notify_event_t *>(notify.get())->property == XCB_ATOM_NONE)
            return std::nullopt;
        quint32 type = XCB_ATOM_NONE;
        // take deletes the property, which for INCR also tells the owner to begin sending.
        auto bytes = take(&type);
        if (!bytes || type != m_incr)
            return bytes;
        // Incremental: each deletion asks for the next piece; an empty piece ends it.
        QByteArray whole;
        for (;;) {
            // Our own deletions raise PropertyNotify too, so the state must be a new value.
            auto changed = next([this](xcb_generic_event_t *e) {
                if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                auto *p = reinterpret_cast<xcb_property_notify_event_t *>(e);
                return p->window == m_window && p->atom == m_property && p->state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!changed)
                return std::nullopt;
            auto piece = take(&type);
            if (!piece)
                return std::nullopt;
            if (piece->isEmpty())
                return whole;
            whole.append(*piece);
        }
    }

    X11Desktop &m_x11;
    xcb_connection_t *m_c;
    qsizetype m_cap;
    int m_timeout;
    qsizetype m_total = 0;
    // Tells a conversion stopped by the cap, which ends the whole read, from one that merely
    // failed.
    bool m_over = false;
    quint32 m_window = 0;
    quint32 m_selection = XCB_ATOM_NONE;
    quint32 m_property = XCB_ATOM_NONE;
    quint32 m_incr = XCB_ATOM_NONE;
};

} // namespace

X11ClipboardRead X11ClipboardRead::read(qsizetype cap, std::chrono::milliseconds timeout)
{
    X11Desktop x11;
    if (!x11.connected())
        return {};
    return SelectionReader(x11, cap, timeout).run();
}

} // namespace marl
