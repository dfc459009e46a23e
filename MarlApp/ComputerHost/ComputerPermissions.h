#pragma once

#include "Broker/PermissionKind.h"

#include <QString>

namespace marl {

// What computer control needs of the desktop, told to the user: the accessibility bus (reading
// and pressing controls), X11 window capture (screenshots) and XTEST (typing and clicking).
namespace ComputerPermissions {

struct Status {
    bool accessibility = false;
    bool screenRecording = false;
    bool postEvents = false;
    bool operator==(const Status &) const = default;
};

// The application's name as the user sees it ("Marl" when none is set).
QString appName();
// The sentence under a permission row.
QString detail(PermissionKind kind, const Status &status, const QString &appName);
// The title of a permission row.
QString title(PermissionKind kind);
// Only accessibility can be asked for here: it turns the desktop's accessibility bus on. The
// other two follow from the session (X11 and its XTEST extension) and offer nothing to press.
bool canRequest(PermissionKind kind);
// The hint under the rows while something is missing; a Wayland session hears that it needs X11.
QString missingHint(const QString &appName, bool x11Session);
// The flags as the live session answers them; never prompts.
Status readLive();
// The file manager the computer's file operations use: its catalog name, and whether it runs and
// reports its window folders (there is no consent to ask for).
struct FileManager {
    QString name = QStringLiteral("Files");
    bool ready = false;
    bool operator==(const FileManager &) const = default;
};
FileManager fileManagerLive();
QString fileManagerTitle(const FileManager &manager);
QString fileManagerDetail(const FileManager &manager);

// Turns the accessibility bus on; true when it is on afterwards. False for the other kinds.
bool requestLive(PermissionKind kind);

} // namespace ComputerPermissions

} // namespace marl
