#pragma once

#include "ChatViews/ChatStyledText.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <variant>

namespace marl {

// Turns a Markdown text into the flat list of display blocks the chat draws: headings,
// paragraphs, code blocks, tables and rules, each with how deep it sits in lists, the list marker
// to draw before it and whether it is quoted. Inline styling stays on each block's text.
//
// The dialect is CommonMark with tables and strikethrough. Raw HTML is not interpreted: the text
// comes from outside, so tags show as typed.
class ChatMarkdown
{
public:
    ChatMarkdown() = delete;

    enum class Alignment { left, center, right };

    struct Table
    {
        QList<Alignment> columns;
        // Row 0 is the header; body rows count from 1. Cells by column index from 0; a cell
        // without text has no entry.
        QMap<int, QMap<int, ChatStyledText>> rows;

        bool operator==(const Table &) const = default;
    };

    struct Heading
    {
        int level = 1;
        bool operator==(const Heading &) const = default;
    };
    struct Code
    {
        std::optional<QString> languageHint;
        bool operator==(const Code &) const = default;
    };
    struct Body
    {
        bool operator==(const Body &) const = default;
    };
    struct Rule
    {
        bool operator==(const Rule &) const = default;
    };

    using Kind = std::variant<Heading, Code, Table, Body, Rule>;

    struct Block
    {
        Kind kind = Body{};
        ChatStyledText text;
        int listDepth = 0;
        // "•" or "3." for the first block of a list item; absent elsewhere.
        std::optional<QString> marker;
        bool quoted = false;

        bool operator==(const Block &) const = default;
    };

    // Parses the whole text each time; never fails (a parser failure gives one plain body block).
    static QList<Block> blocks(const QString &text);

    // The words of the text as a screen reader should say them: no markup, no code fences or
    // language hints, each block on its own line with its list marker, table cells by row.
    static QString plainText(const QString &text);

    // A parsed text, with where a longer text that extends it can be parsed again from: a reply
    // streams in, and only its last top-level blocks can still change.
    struct Document
    {
        QString text;
        QList<Block> blocks;
        // The start of a line (UTF-16 units) where a top-level block begins, and the number of
        // blocks before it. No text that extends `text` changes those blocks.
        qsizetype tailStart = 0;
        qsizetype tailBlock = 0;
        // Blocks before this index are the ones of the document this one was updated from.
        qsizetype reparsedFrom = 0;

        bool operator==(const Document &) const = default;
    };

    // The whole text parsed, with its tail found.
    static Document parse(const QString &text);
    // The same blocks as parse(text). When `text` extends `shown.text`, only the part from
    // `shown.tailStart` on is parsed again; a text that is no extension, or that may hold a link
    // reference definition (which can change blocks anywhere), is parsed whole.
    static Document update(const Document &shown, const QString &text);
};

} // namespace marl
