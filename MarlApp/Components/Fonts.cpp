/*
 * Loads the bundled fonts on the first question about the rounded face and remembers the first
 * family name they yield. Registration goes through QFontDatabase, so the QGuiApplication must
 * exist by then.
 */
#include "Components/Fonts.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QGuiApplication>

namespace marl::Fonts {

namespace {
QString s_rounded;
}

void ensureRegistered()
{
    static bool done = false;
    if (done)
        return;
    // Set before the work, so a failed registration is not tried again.
    done = true;
    QDirIterator it(QStringLiteral(":/Marl/assets/fonts"), {QStringLiteral("*.woff"), QStringLiteral("*.ttf")});
    while (it.hasNext()) {
        // A file that cannot be loaded gives -1 and is passed over.
        const int id = QFontDatabase::addApplicationFont(it.next());
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList{};
        if (!families.isEmpty() && s_rounded.isEmpty())
            s_rounded = families.constFirst();
    }
}

QString interfaceFamily()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

bool hasRounded()
{
    ensureRegistered();
    return !s_rounded.isEmpty();
}

QString roundedFamily()
{
    ensureRegistered();
    return s_rounded.isEmpty() ? interfaceFamily() : s_rounded;
}

} // namespace marl::Fonts
