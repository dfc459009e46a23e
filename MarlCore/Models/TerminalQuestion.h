#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace marl {

// One question of a question decision.
struct TerminalQuestion {
    // One offered answer.
    struct Option {
        QString label;
        QString description;
        bool operator==(const Option &) const = default;
    };

    QString id; // the question's key in the answer
    QString header;
    QString question;
    bool isOther = false;  // free text is accepted besides the options
    bool isSecret = false; // taken in a hidden field
    std::optional<QList<Option>> options; // absent: free text only

    bool operator==(const TerminalQuestion &) const = default;
};

} // namespace marl
