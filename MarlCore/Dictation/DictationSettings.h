#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace marl {

// A chosen microphone: the device's unique id and its display name.
struct DictationInput {
    QString id;
    QString name;

    bool operator==(const DictationInput &) const = default;
};

// The languages offered for transcription.
namespace DictationLanguage {
// The service recognises the spoken language by itself.
inline const QString automatic = QStringLiteral("auto");
} // namespace DictationLanguage

// The user's dictation settings as far as they reach other features: the microphone, the
// language of transcription and the words to spell. Meetings send the same language and words
// with their own transcription requests and record from the same microphone.
struct DictationSettings {
    std::optional<DictationInput> input; // none: the system's default input
    QString language = DictationLanguage::automatic;
    QStringList vocabulary; // already cleaned by keyterms()

    bool operator==(const DictationSettings &) const = default;

    // The cleaned key terms in input order: each trimmed, 1 to 80 characters (grapheme
    // clusters), not the product's name "Marl" in any case, the first of those that differ
    // only in case kept with its own capitals; at most 99.
    static QStringList keyterms(const QStringList &terms);

    static constexpr qsizetype maxKeyterms = 99;
    static constexpr qsizetype maxKeytermLength = 80;
};

} // namespace marl
