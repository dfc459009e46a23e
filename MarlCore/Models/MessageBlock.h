#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace marl {

// A run of prose or one fenced code block of an assistant's reply.
struct MessageBlock {
    struct Text {
        QString text;
        bool operator==(const Text &) const = default;
    };
    struct Code {
        std::optional<QString> language; // at most 20 characters
        QString code;
        bool operator==(const Code &) const = default;
    };

    std::variant<Text, Code> value;

    // The blocks of a text, in order: code stands between lines that begin with ``` (after blanks).
    static QList<MessageBlock> split(const QString &text);

    bool operator==(const MessageBlock &) const = default;
};

} // namespace marl
