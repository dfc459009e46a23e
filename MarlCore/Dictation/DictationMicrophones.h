#pragma once

#include "Dictation/DictationSettings.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace marl {

// A snapshot of the audio inputs dictation can use and the id of the system default, with the
// order in which a take tries them: the chosen one, the default, then the others.
struct DictationMicrophones {
    QList<DictationInput> inputs;
    std::optional<QString> defaultID;

    template<typename T>
    std::optional<T> firstAvailable(const std::optional<QString> &preferredID,
                                    const std::function<std::optional<T>(const DictationInput &)> &open) const
    {
        QList<DictationInput> left = inputs;
        for (const auto &candidate : {preferredID, defaultID}) {
            if (!candidate)
                continue;
            for (qsizetype i = 0; i < left.size(); ++i) {
                if (left[i].id != *candidate)
                    continue;
                const DictationInput input = left.takeAt(i);
                if (auto result = open(input))
                    return result;
                break;
            }
        }
        for (const DictationInput &input : std::as_const(left)) {
            if (auto result = open(input))
                return result;
        }
        return std::nullopt;
    }

    // The entries of the input picker: "System Default (…)", a saved input that is not
    // connected, then every listed input. An absent value is the system default.
    struct Entry {
        QString title;
        std::optional<QString> value;
        bool operator==(const Entry &) const = default;
    };
    QList<Entry> pickerEntries(const std::optional<DictationInput> &saved) const;
};

} // namespace marl
