#pragma once

#include "Adapters/Linux/LiveAccessibility.h"

#include "TestDesktop.h"

#include <gtest/gtest.h>

#include <QTest>

#include <QCoroTask>

namespace marl::testing {

// The window the accessibility bus reports for a process, once its application registered.
inline std::optional<AXWindowInfo> waitForWindow(LiveAccessibility &ax, qint64 pid, const QString &title = {})
{
    std::optional<AXWindowInfo> window;
    (void)QTest::qWaitFor(
        [&] {
            for (const AXWindowInfo &w : ax.windows(qint32(pid))) {
                if (title.isEmpty() || w.title == title) {
                    window = w;
                    return true;
                }
            }
            return false;
        },
        10000);
    return window;
}

inline const AXTreeItem *find(const AXTreeRead &read, const QString &role, const QString &label)
{
    for (const AXTreeItem &item : read.items) {
        if (item.info.role == role && item.info.label == label)
            return &item;
    }
    return nullptr;
}

inline QString hexText(const QString &line)
{
    return QString::fromUtf8(QByteArray::fromHex(line.toLatin1()));
}

template<typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace marl::testing
