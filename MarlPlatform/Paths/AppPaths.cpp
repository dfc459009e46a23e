#include "Paths/AppPaths.h"

#include "Bundle/BundleInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace marl {

namespace {

QString clean(const QString &path)
{
    return QDir::cleanPath(path);
}

// An XDG base folder: the variable when it holds an absolute path (relative ones are invalid and
// ignored, as the base-directory rules say), else the folder under HOME.
QString baseFolder(const QProcessEnvironment &env, const char *variable, const QString &home, const char *fallback)
{
    const QString value = env.value(QLatin1String(variable));
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return clean(value);
    return clean(home + QLatin1Char('/') + QLatin1String(fallback));
}

// The runtime folder is trusted only when it is ours and private, as the rules require.
QString runtimeFolder(const QProcessEnvironment &env)
{
    const QString value = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (value.isEmpty() || !QDir::isAbsolutePath(value))
        return {};
    struct stat st {};
    if (::stat(QFile::encodeName(value).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & 077) != 0)
        return {};
    return clean(value);
}

QString executableOfProcess()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace

AppPaths AppPaths::resolve(const QProcessEnvironment &env, const QString &executablePath, const QString &bundleIdentifier)
{
    AppPaths p;
    QString home = env.value(QStringLiteral("HOME"));
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        home = QDir::homePath();
    p.m_home = clean(home);
    p.m_data = baseFolder(env, "XDG_DATA_HOME", p.m_home, ".local/share");
    p.m_state = baseFolder(env, "XDG_STATE_HOME", p.m_home, ".local/state");
    p.m_cache = baseFolder(env, "XDG_CACHE_HOME", p.m_home, ".cache");
    p.m_configHome = baseFolder(env, "XDG_CONFIG_HOME", p.m_home, ".config");
    p.m_config = p.m_configHome + QLatin1Char('/') + bundleIdentifier;
    p.m_runtime = runtimeFolder(env);

    // <prefix>/bin/<executable>
    const QString binFolder = QFileInfo(executablePath).absolutePath();
    p.m_prefix = clean(binFolder + QStringLiteral("/.."));
    p.m_helpers = p.m_prefix + QStringLiteral("/libexec/marl");
    p.m_resources = p.m_prefix + QStringLiteral("/share/marl");
    return p;
}

AppPaths AppPaths::current()
{
    return current(BundleInfo::main());
}

AppPaths AppPaths::current(const BundleInfo &bundle)
{
    return resolve(QProcessEnvironment::systemEnvironment(), executableOfProcess(), bundle.identifier());
}

} // namespace marl
