#include "AwakeShared/AwakeHelperIdentity.h"

#include "Runtime/BuildFlavour.h"

namespace marl {

const AwakeHelperIdentity &AwakeHelperIdentity::release()
{
    static const AwakeHelperIdentity identity{
        QStringLiteral("com.marlworks.marl.mac.awake"),
        QStringLiteral("com.marlworks.marl.mac"),
        QStringLiteral("Marl"),
        QStringLiteral("/var/lib/marl"),
    };
    return identity;
}

const AwakeHelperIdentity &AwakeHelperIdentity::development()
{
    static const AwakeHelperIdentity identity{
        QStringLiteral("com.marlworks.marl.mac.dev.awake"),
        QStringLiteral("com.marlworks.marl.mac.dev"),
        QStringLiteral("Marl Dev"),
        QStringLiteral("/var/lib/marl-dev"),
    };
    return identity;
}

const QList<AwakeHelperIdentity> &AwakeHelperIdentity::all()
{
    static const QList<AwakeHelperIdentity> list{release(), development()};
    return list;
}

const AwakeHelperIdentity &AwakeHelperIdentity::build()
{
    return BuildFlavour::development() ? development() : release();
}

std::optional<AwakeHelperIdentity> AwakeHelperIdentity::helper(const std::optional<QString> &signingIdentifier)
{
    if (!signingIdentifier)
        return std::nullopt;
    for (const auto &identity : all()) {
        if (identity.label == *signingIdentifier)
            return identity;
    }
    return std::nullopt;
}

std::optional<AwakeHelperIdentity> AwakeHelperIdentity::app(const std::optional<QString> &bundleIdentifier)
{
    if (!bundleIdentifier)
        return std::nullopt;
    for (const auto &identity : all()) {
        if (identity.appBundleIdentifier == *bundleIdentifier)
            return identity;
    }
    return std::nullopt;
}

int compareAwakeVersions(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // Compare the runs by value: drop leading zeros, then a longer run is larger.
            QStringView ra = QStringView(a).mid(i, ei - i);
            QStringView rb = QStringView(b).mid(j, ej - j);
            while (ra.size() > 1 && ra.front() == QLatin1Char('0'))
                ra = ra.mid(1);
            while (rb.size() > 1 && rb.front() == QLatin1Char('0'))
                rb = rb.mid(1);
            if (ra.size() != rb.size())
                return ra.size() < rb.size() ? -1 : 1;
            if (const int c = ra.compare(rb); c != 0)
                return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

} // namespace marl
