#include "Autostart/AutostartLoginItem.h"

#include "Bundle/BundleInfo.h"
#include "Paths/AppPaths.h"
#include "Runtime/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace marl {

LoginItem::~LoginItem() = default;

namespace {

// A value of the entry format: backslashes, line breaks and tabs escaped.
QString entryValue(QString text)
{
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    text.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return text;
}

} // namespace

AutostartLoginItem::AutostartLoginItem(QString autostartFolder, QString identifier, QString name, QString executable)
    : m_folder(std::move(autostartFolder))
    , m_identifier(std::move(identifier))
    , m_name(std::move(name))
    , m_executable(std::move(executable))
{
}

AutostartLoginItem AutostartLoginItem::forApplication(const AppPaths &paths, const BundleInfo &bundle, const QString &executable)
{
    return AutostartLoginItem(paths.configHome() + QStringLiteral("/autostart"), bundle.identifier(), bundle.name(), executable);
}

QString AutostartLoginItem::filePath() const
{
    return m_folder + QLatin1Char('/') + m_identifier + QStringLiteral(".desktop");
}

QString AutostartLoginItem::execArgument(const QString &argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1Char('%'), QLatin1String("%%")); // field codes
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray AutostartLoginItem::desktopEntry() const
{
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=") + entryValue(m_name) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + entryValue(execArgument(m_executable)) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

bool AutostartLoginItem::isRegistered() const
{
    // Only a regular file of an entry's size, read without waiting: the session starts nothing else.
    const std::optional<QByteArray> text = files::readAtMost(filePath(), 256 * 1024);
    if (!text)
        return false;
    // An entry switched off by the desktop's own settings does not start.
    for (const QByteArray &line : text->split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed == "Hidden=true" || trimmed == "X-GNOME-Autostart-enabled=false")
            return false;
    }
    return true;
}

Result<> AutostartLoginItem::registerItem()
{
    if (m_identifier.isEmpty() || m_executable.isEmpty())
        return failUser(QStringLiteral("The application has no identifier or executable to start at login."));
    if (auto made = files::ensurePrivateDirectory(m_folder); !made)
        return made;
    return files::writeAtomically(filePath(), desktopEntry(), false);
}

Result<> AutostartLoginItem::unregisterItem()
{
    const QByteArray path = QFile::encodeName(filePath());
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        return failUser(QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

} // namespace marl
