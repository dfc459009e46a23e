/*
 * Writes a small shell launcher named claude into a private folder and returns its path. The
 * script picks the build each time it runs, so a newer download is used without reinstalling the
 * launcher.
 */
#include "Connector/ClaudeAppLauncher.h"

#include "Models/ShellQuote.h"
#include "Runtime/PrivateFiles.h"

#include <QFile>

#include <sys/stat.h>

namespace marl::ClaudeAppLauncher {

QByteArray script(const QString &downloads)
{
    const QString head = QStringLiteral(
        "#!/bin/sh\n"
        "# Written by Marl for Mac. Starts the newest Claude Code that the Claude app downloaded and checked.\n"
        "set -eu\n"
        "root=");
    // Only names of two to four numeric parts count, sorted by number and newest first, so 2.10.0
    // comes before 2.9.3. A build without its .verified marker or an executable is skipped in
    // favour of the next one, and exec hands over the arguments and exit status.
    const QString body = QStringLiteral(
        "\n"
        "for version in $(ls -1 \"$root\" 2>/dev/null | grep -E '^[0-9]+([.][0-9]+){1,3}$' | sort -t. -k1,1nr -k2,2nr -k3,3nr -k4,4nr); do\n"
        "  for build in \"$root/$version\"/*/; do\n"
        "    if [ -f \"${build}.verified\" ] && [ -x \"${build}claude.app/Contents/MacOS/claude\" ]; then\n"
        "      exec \"${build}claude.app/Contents/MacOS/claude\" \"$@\"\n"
        "    fi\n"
        "  done\n"
        "done\n"
        "echo \"Marl could not find Claude Code from the Claude app. Open the Claude app once, or install Claude Code.\" >&2\n"
        "exit 127\n");
    return (head + ShellQuote::word(downloads) + body).toUtf8();
}

Result<QString> install(const QString &downloads, const QString &folder)
{
    if (auto made = files::ensurePrivateDirectory(folder); !made)
        return fail(made.error());
    const QString launcher = folder + QStringLiteral("/claude");
    const QByteArray bytes = script(downloads);
    // Only a regular file is read back: a pipe in its place would block here.
    const auto existing = files::readAtMost(launcher, bytes.size());
    if (!existing || *existing != bytes) {
        if (auto written = files::writeAtomically(launcher, bytes, true); !written)
            return fail(written.error());
    }
    // Runs even when the content was already right, so a lost execute permission is restored.
    if (::chmod(QFile::encodeName(launcher).constData(), 0700) != 0)
        return failUser(QStringLiteral("Could not make the Claude launcher executable."));
    return launcher;
}

} // namespace marl::ClaudeAppLauncher
