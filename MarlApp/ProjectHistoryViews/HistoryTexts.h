#pragma once

#include "ModelKit/AppModelNotice.h"
#include "History/HistoryCatalog.h"
#include "History/HistoryPreview.h"
#include "History/ImportedSession.h"

#include <QLocale>
#include <QString>

#include <optional>

// The fixed texts of the history import sheet, the project history section and the reader.
namespace marl::HistoryTexts {

// "3 conversations available in Projects.", with the unimported files after it as a warning.
AppModelNotice::Tone importTone(const HistoryCatalog &catalog);
QString importMessage(const HistoryCatalog &catalog);
// The scan's note on unreadable files, when there are any.
std::optional<QString> skippedNote(qint64 skipped);
// Who wrote a previewed message: "You" for the user, else the assistant's name.
QString speaker(const QString &role, AssistantProvider provider);
// The conversation's last change as a date: abbreviated month, day and year in the locale's form.
QString modifiedText(const ImportedSession &session, const QLocale &locale = QLocale());

} // namespace marl::HistoryTexts
