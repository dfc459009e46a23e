#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QUrl>

// The application's log categories, all named "com.marlworks.marl.mac.<category>", so one rule
// (QT_LOGGING_RULES="com.marlworks.marl.mac.*.debug=true") turns a whole area's detail on.
// Dynamic values may be logged; typed text, secrets, tokens and passwords never: pass those
// through redacted(), and addresses through loggableUrl().
#define MARL_LOG_SUBSYSTEM "com.marlworks.marl.mac"

// Declares a category in a header (inside namespace marl) ...
#define MARL_DECLARE_LOGGING_CATEGORY(name) Q_DECLARE_LOGGING_CATEGORY(name)
// ... and defines it in one source file (inside namespace marl), e.g.
// MARL_LOGGING_CATEGORY(logAnalytics, "analytics").
#define MARL_LOGGING_CATEGORY(name, category) Q_LOGGING_CATEGORY(name, MARL_LOG_SUBSYSTEM "." category, QtInfoMsg)

namespace marl {

MARL_DECLARE_LOGGING_CATEGORY(logApp)       // the application model, computer control, chat client
MARL_DECLARE_LOGGING_CATEGORY(logAuth)      // the authentication service
MARL_DECLARE_LOGGING_CATEGORY(logConnector) // the connector service
MARL_DECLARE_LOGGING_CATEGORY(logAwake)     // keep-awake in the application
MARL_DECLARE_LOGGING_CATEGORY(logPlatform)  // the platform layers

namespace logging {

// Installs the application's message handler: one line per message on stderr,
// "<time> <level> <category>: <message>"; when stderr is connected to the journal, the line
// carries the journal's priority prefix instead of the time (the journal keeps its own).
void installMessageHandler();

// The line the handler writes, for a message of type at time (ISO-8601, UTC). forJournal selects
// the journal's form.
QString formatLine(QtMsgType type, const char *category, const QString &message, bool forJournal, const QString &time);

// What a log line says in place of a value that must not be logged: only whether there was one.
QString redacted(const QString &value);
QString redacted(const QByteArray &value);

// An address fit for a log: scheme, host, port and path; user information, query and fragment
// (where tokens and codes travel) are replaced by a marker.
QString loggableUrl(const QUrl &url);

} // namespace logging

} // namespace marl
