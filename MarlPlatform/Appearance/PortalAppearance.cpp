#include "Appearance/PortalAppearance.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace marl {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
const QString kInterfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimationsKey = QStringLiteral("enable-animations");

// Read() wraps the value in one variant more than the signal does; unwrap as many as there are.
QVariant unwrap(QVariant value)
{
    for (int depth = 0; depth < 4; ++depth) {
        if (value.metaType() == QMetaType::fromType<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        else if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
            const auto argument = value.value<QDBusArgument>();
            if (argument.currentType() != QDBusArgument::VariantType)
                return {};
            value = qdbus_cast<QDBusVariant>(argument).variant();
        } else
            break;
    }
    return value;
}

} // namespace

PortalAppearance::PortalAppearance(QDBusConnection bus, QObject *parent)
    : SystemAppearance(parent), m_bus(bus)
{
    if (!m_bus.isConnected()) {
        m_settled = true;
        return;
    }
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QDBusMessage)));
    read(kNamespace, kKey, [this](const QVariant &value) { apply(fromColorScheme(value)); });
    read(kInterfaceNamespace, kAnimationsKey, [this](const QVariant &value) { applyReduceMotion(reduceMotionFrom(value)); });
}

void PortalAppearance::read(const QString &ns, const QString &key, std::function<void(const QVariant &)> use)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << ns << key;
    ++m_pendingReads;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, use](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            use(reply.arguments().constFirst());
        if (--m_pendingReads == 0) {
            m_settled = true;
            emit settledChanged();
        }
    });
}

Appearance PortalAppearance::fromColorScheme(const QVariant &value)
{
    const QVariant plain = unwrap(value);
    bool ok = false;
    const uint scheme = plain.toUInt(&ok);
    if (!ok || plain.metaType() == QMetaType::fromType<bool>() || plain.metaType() == QMetaType::fromType<QString>())
        return Appearance::light;
    return scheme == 1 ? Appearance::dark : Appearance::light;
}

bool PortalAppearance::reduceMotionFrom(const QVariant &enableAnimations)
{
    const QVariant plain = unwrap(enableAnimations);
    return plain.metaType() == QMetaType::fromType<bool>() && !plain.toBool();
}

void PortalAppearance::onSettingChanged(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    if (args.size() != 3)
        return;
    if (args[0].toString() == kNamespace && args[1].toString() == kKey)
        apply(fromColorScheme(args[2]));
    else if (args[0].toString() == kInterfaceNamespace && args[1].toString() == kAnimationsKey)
        applyReduceMotion(reduceMotionFrom(args[2]));
}

void PortalAppearance::applyReduceMotion(bool on)
{
    if (on == m_reduceMotion)
        return;
    m_reduceMotion = on;
    emit reduceMotionChanged();
}

void PortalAppearance::apply(Appearance appearance)
{
    if (appearance == m_appearance)
        return;
    m_appearance = appearance;
    emit appearanceChanged();
}

} // namespace marl
