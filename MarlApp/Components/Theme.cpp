/*
 * Keeps the cached appearance and motion preference of each Theme in step with one shared source.
 * Theme::use() swaps the source inside a process-wide relay, whose changed() signal reaches the
 * refresh() of each instance; that re-reads the source and emits only for values that differ.
 */
#include "Components/Theme.h"

#include "Components/Fonts.h"

namespace marl {

namespace {

// Relays the chosen source's changes to every Theme instance, whichever engine made it.
class AppearanceRelay : public QObject
{
    Q_OBJECT
public:
    QPointer<SystemAppearance> source;
    QMetaObject::Connection connection;
    QMetaObject::Connection motionConnection;

    // The old connections go first, so a replaced source no longer triggers changed(). The emit
    // also runs for null, which makes the instances fall back to the defaults.
    void use(SystemAppearance *next)
    {
        disconnect(connection);
        disconnect(motionConnection);
        source = next;
        if (next) {
            connection = connect(next, &SystemAppearance::appearanceChanged, this, &AppearanceRelay::changed);
            motionConnection = connect(next, &SystemAppearance::reduceMotionChanged, this, &AppearanceRelay::changed);
        }
        emit changed();
    }

signals:
    void changed();
};

AppearanceRelay &relay()
{
    static AppearanceRelay instance;
    return instance;
}

} // namespace

Theme::Theme(QObject *parent)
    : QObject(parent), m_appearance(currentAppearance()), m_reduceMotion(currentReduceMotion())
{
    connect(&relay(), &AppearanceRelay::changed, this, &Theme::refresh);
}

void Theme::use(SystemAppearance *source)
{
    relay().use(source);
}

Appearance Theme::currentAppearance()
{
    // The QPointer reads null once the source is destroyed, so the answer is then light.
    return relay().source ? relay().source->appearance() : Appearance::light;
}

bool Theme::currentReduceMotion()
{
    return relay().source && relay().source->reduceMotion();
}

void Theme::refresh()
{
    const bool motion = currentReduceMotion();
    // Motion is handled before the appearance, whose early return would otherwise skip it.
    if (motion != m_reduceMotion) {
        m_reduceMotion = motion;
        emit reduceMotionChanged();
    }
    const Appearance next = currentAppearance();
    if (next == m_appearance)
        return;
    m_appearance = next;
    emit appearanceChanged();
}

QString Theme::fontFamily() const
{
    return Fonts::interfaceFamily();
}

QString Theme::roundedFontFamily() const
{
    return Fonts::roundedFamily();
}

} // namespace marl

#include "Theme.moc"
