#include "Instance/UrlSchemeHandler.h"

#include "Autostart/AutostartLoginItem.h"
#include "Runtime/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace marl {

UrlSchemeHandler::UrlSchemeHandler(QString applicationsFolder, QString identifier, QString name, QString executable,
                                   QString scheme)
    : m_folder(std::move(applicationsFolder)), m_identifier(std::move(identifier)), m_name(std::move(name)),
      m_executable(std::move(executable)), m_scheme(std::move(scheme))
{
}

UrlSchemeHandler UrlSchemeHandler::forApplication(const QString &identifier, const QString &name, const QString &executable)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
    return UrlSchemeHandler(folder, identifier, name, executable, QStringLiteral("marl"));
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
    QFile existing(filePath());
    const bool same = existing.open(QIODevice::ReadOnly) && existing.readAll() == entry;
    existing.close();
    if (!same) {
        if (!QDir().mkpath(m_folder))
            return failUser(QStringLiteral("Marl could not register its sign-in links."));
        if (auto written = files::writeAtomically(filePath(), entry, false); !written)
            return written;
    }
    if (makeDefault) {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        if (!program.isEmpty())
            QProcess::execute(program, {QStringLiteral("default"), m_identifier + QStringLiteral(".desktop"),
                                        QStringLiteral("x-scheme-handler/") + m_scheme});
    }
    return {};
}

} // namespace marl
