#pragma once

#include "Chat/MarlChatMessage.h"
#include "Workspace/MarlComputerTaskFeed.h"
#include "Workspace/MarlComputerTaskReference.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace marl {

// The chat page's plain rules: what the greeting says, which columns the width leaves room for,
// what the composer allows, what a link inside a reply does, and which parts a bubble or a
// computer-task card shows.
namespace chatPage {

inline constexpr double sidebarWidth = 244;
inline constexpr double inspectorWidth = 302;
inline constexpr double sideInspectorMinimum = 1010; // page width from which the inspector is a column
inline constexpr double chatColumnMinimum = 710;
inline constexpr qsizetype messageLimit = 4000; // UTF-16 code units
inline constexpr int attachmentLimit = 3;

// "Good morning, Ada"; "Welcome to Marl" signed out or without a usable name.
QString greeting(int hour, bool signedIn, const QString &displayName);

bool inspectorColumnShown(double pageWidth, bool showingWorkspace, bool hasReference);
bool inspectorPopoverShown(double pageWidth, bool showingWorkspace);
bool compactConnections(double pageWidth, bool showingWorkspace, bool showingHistory);

bool exceedsMessageLimit(const QString &draft);

// Whether a paste or drop with attachment sources goes to the store. While only the count limit
// stands in the way the store takes it and answers with its limit sentence; while it cannot take
// attachments at all the field pastes the text form instead.
bool takesPastedAttachments(bool hasSources, bool hasOwner, bool historyReady, bool sending, bool preparing);

enum class LinkAction { showMac, openExternally, ignore };
// A connect link for an assistant that can be connected opens the This computer popover; a web
// or mail link without credentials goes to the desktop; anything else does nothing.
LinkAction linkAction(const QUrl &url);

// The parts of an assistant message's bubble, in the order they are drawn.
struct BubbleParts {
    bool user = false;
    QString text;            // the reply text (or the user's own), empty for none
    bool folded = false;     // under "Earlier response"
    QList<MarlComputerTaskReference> tasks;
    bool attachments = false;
    bool noteChoices = false;
    enum class Notes { none, chip, rows } notes = Notes::none;
    struct Source {
        QUrl url;
        QString label;
        bool operator==(const Source &) const = default;
    };
    QList<Source> sources;
    bool phoneNotice = false;
    bool interrupted = false;
    bool copy = false;
};
BubbleParts bubbleParts(const MarlChatMessage &message, const QHash<QString, MarlComputerTaskFeed> &feeds);

// The rows of a computer-task card for what the store knows of the task.
struct TaskCardRows {
    enum class Mark { spinner, done, clock } mark = Mark::clock;
    QString name;
    QString label;
    bool refreshEnabled = true;
    std::optional<QString> readError;
    std::optional<QString> decisionSummary;
    bool controls = false;
    std::optional<QString> pauseReason;
    bool deny = false;
    bool approve = false;
    bool resume = false;
    bool stop = false;
    bool controlsEnabled = true;
    std::optional<QString> controlError;
    std::optional<QString> latest;  // Markdown of the newest item
    std::optional<QString> waiting; // "Waiting for the first update from Marl."
    bool footer = false;
    enum class FooterTime { none, finishedAt, lastUpdate, checking, automatic } footerTime = FooterTime::none;
    bool activityButton = false;
    bool truncatedNote = false;
};
TaskCardRows taskCardRows(const MarlComputerTaskReference &reference, const MarlComputerTaskFeed &feed,
                          const std::optional<QString> &controlError, bool controlBusy);

} // namespace chatPage
} // namespace marl
