#include "Shell/Theme.h"

#include "Shell/Fonts.h"

namespace marl {

namespace {

// Relays the chosen source's changes to every Theme instance, whichever engine made it.
class AppearanceRelay : public QObject
{
    Q_OBJECT
public:
    QPointer<SystemAppearance> source;
    QMetaObject::Connection connection;

    void use(SystemAppearance *next)
    {
        disconnect(connection);
        source = next;
        if (next)
            connection = connect(next, &SystemAppearance::appearanceChanged, this, &AppearanceRelay::changed);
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
    : QObject(parent), m_appearance(currentAppearance())
{
    connect(&relay(), &AppearanceRelay::changed, this, &Theme::refresh);
}

void Theme::use(SystemAppearance *source)
{
    relay().use(source);
}

Appearance Theme::currentAppearance()
{
    return relay().source ? relay().source->appearance() : Appearance::light;
}

void Theme::refresh()
{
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
