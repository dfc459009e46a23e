#include "Instance/UrlSchemeHandler.h"

#include "Autostart/AutostartLoginItem.h"
#include "Runtime/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace marl {

namespace {

// The program of an Exec line: its first argument, unquoted as the entry format says.
QString execProgram(const QString &exec)
{
    const QString line = exec.trimmed();
    if (!line.startsWith(QLatin1Char('"')))
        return line.section(QLatin1Char(' '), 0, 0);
    QString program;
    for (qsizetype i = 1; i < line.size(); ++i) {
        if (line[i] == QLatin1Char('\\') && i + 1 < line.size())
            program += line[++i];
        else if (line[i] == QLatin1Char('"'))
            return program;
        else
            program += line[i];
    }
    return {};
}

// An entry is a few hundred bytes; a file far past that, or anything but a regular file (a named
// pipe would block the caller, a link to a device never end), is no entry of ours.
constexpr qint64 maxEntryBytes = 256 * 1024;

QString canonical(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

} // namespace

UrlSchemeHandler::UrlSchemeHandler(QString applicationsFolder, QString identifier, QString name, QString executable,
                                   QString scheme, QStringList systemFolders)
    : m_folder(std::move(applicationsFolder)), m_identifier(std::move(identifier)), m_name(std::move(name)),
      m_executable(std::move(executable)), m_scheme(std::move(scheme)), m_systemFolders(std::move(systemFolders))
{
}

UrlSchemeHandler UrlSchemeHandler::forApplication(const QString &identifier, const QString &name, const QString &executable)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QStringList system;
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        if (folder != data)
            system.append(folder + QStringLiteral("/applications"));
    }
    return UrlSchemeHandler(data + QStringLiteral("/applications"), identifier, name, executable, QStringLiteral("marl"),
                            system);
}

bool UrlSchemeHandler::systemEntryHandlesScheme() const
{
    const QString fileName = m_identifier + QStringLiteral(".desktop");
    for (const QString &folder : m_systemFolders) {
        const std::optional<QByteArray> text = files::readAtMost(QDir(folder).filePath(fileName), maxEntryBytes);
        if (!text)
            continue;
        // The first folder that has the entry is the one the desktop uses.
        bool inMainGroup = false;
        QString program;
        bool handles = false;
        bool hidden = false;
        for (const QByteArray &raw : text->split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                inMainGroup = line == QLatin1String("[Desktop Entry]");
                continue;
            }
            if (!inMainGroup)
                continue;
            if (line.startsWith(QLatin1String("Exec=")))
                program = execProgram(line.mid(5));
            else if (line.startsWith(QLatin1String("MimeType=")))
                handles = line.mid(9).split(QLatin1Char(';')).contains(QStringLiteral("x-scheme-handler/") + m_scheme);
            else if (line == QLatin1String("Hidden=true"))
                hidden = true;
        }
        return handles && !hidden && !program.isEmpty() && canonical(program) == canonical(m_executable);
    }
    return false;
}

QString UrlSchemeHandler::filePath() const
{
    return m_folder + QLatin1Char('/') + m_identifier + QStringLiteral(".desktop");
}

QByteArray UrlSchemeHandler::desktopEntry() const
{
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=") + m_name + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + AutostartLoginItem::execArgument(m_executable) + QStringLiteral(" %u\n");
    text += QStringLiteral("MimeType=x-scheme-handler/") + m_scheme + QStringLiteral(";\n");
    text += QStringLiteral("NoDisplay=true\n");
    text += QStringLiteral("Terminal=false\n");
    return text.toUtf8();
}

Result<> UrlSchemeHandler::install(bool makeDefault) const
{
    const QByteArray entry = desktopEntry();
    const bool same = files::readAtMost(filePath(), maxEntryBytes) == entry;
    if (systemEntryHandlesScheme()) {
        // Only our own text goes; an entry the user edited stays theirs.
        if (same && !QFile::remove(filePath()))
            return failUser(QStringLiteral("Marl could not register its sign-in links."));
    } else if (!same) {
        if (!QDir().mkpath(m_folder))
            return failUser(QStringLiteral("Marl could not register its sign-in links."));
        if (auto written = files::writeAtomically(filePath(), entry, false); !written)
            return written;
    }
    if (makeDefault) {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        // Not waited for: it is a shell script, run while the window draws its first frames.
        if (!program.isEmpty())
            QProcess::startDetached(program, {QStringLiteral("default"), m_identifier + QStringLiteral(".desktop"),
                                              QStringLiteral("x-scheme-handler/") + m_scheme});
    }
    return {};
}

} // namespace marl
