#pragma once

#include <QString>
#include <QUuid>

namespace marl {

// A transient message the main shell shows as a toast; any part reports in passing with one.
struct AppModelNotice {
    enum class Tone { info, success, warning };

    QUuid id = QUuid::createUuid();
    Tone tone = Tone::info;
    QString text;

    static AppModelNotice make(Tone tone, QString text) { return {QUuid::createUuid(), tone, std::move(text)}; }
    bool operator==(const AppModelNotice &) const = default;
};

} // namespace marl
