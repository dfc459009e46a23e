#pragma once

#include "CodeRequirement.h"
#include "RelaunchError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace marl::relaunch {

// Fixed when the helper is built.
struct RelaunchSettings
{
    // The update signing key (raw Ed25519, 32 bytes) trusted for the application's own
    // identifiers; empty when this build has none.
    QByteArray updateKey;
    std::chrono::milliseconds waitLimit{600'000};
    std::chrono::milliseconds pollInterval{250};
    // Test builds only: runs once the wait has accepted the new build, before its folder is
    // opened and checked.
    std::function<void()> afterWait;
};

// Waits for the application to quit and its update to appear, checks the update's signature
// against the build it replaces, and reopens it hidden.
class BackgroundRelaunch
{
public:
    BackgroundRelaunch() = delete;

    static int main(int argc, char **argv, const RelaunchSettings &settings);
    // The whole procedure; `arguments` are the ones after the program name.
    static Outcome<void> run(const QStringList &arguments, const RelaunchSettings &settings);

    // A signed 32-bit decimal (optional sign, digits only); nothing on any other text.
    static std::optional<std::int32_t> processIdentifier(const QString &text);
    // The build folder holding a helper at <build>/libexec/marl/<name>, or nothing.
    static std::optional<QString> enclosingApp(const QString &executable);
    static Outcome<std::vector<CodeRequirement>> signingRequirements(pid_t pid, const QString &identifier,
                                                                     const QByteArray &updateKey);
    // Runs of digits compare by value, everything else by character, case-sensitively.
    static int compareNumerically(const QString &left, const QString &right);
    // The argument that keeps the reopened application's window closed.
    static QString hiddenArgument() { return QStringLiteral("--hidden"); }

    static void report(const RelaunchFailure &failure);
};

} // namespace marl::relaunch
