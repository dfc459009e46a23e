#include "ChatViews/ChatMarkdown.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <limits>

#include <md4c.h>

namespace marl {

namespace {

constexpr unsigned kDialect = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_NOHTML;

QString fromUtf8(const MD_CHAR *text, MD_SIZE size)
{
    return QString::fromUtf8(text, qsizetype(size));
}

// Character references as md4c reports them ("&amp;", "&#123;", "&#x1F600;"). Named references
// beyond the common ones stay as typed.
QString decodeEntity(const QString &entity)
{
    if (entity.size() < 3 || !entity.startsWith(QLatin1Char('&')) || !entity.endsWith(QLatin1Char(';')))
        return entity;
    const QStringView name = QStringView(entity).mid(1, entity.size() - 2);
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const bool hex = name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'));
        const uint code = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
        // Zero, surrogates and values past Unicode become the replacement character.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QString(QChar(0xFFFD));
        const char32_t point = code;
        return QString::fromUcs4(&point, 1);
    }
    static const QHash<QString, char32_t> named{
        {QStringLiteral("amp"), U'&'}, {QStringLiteral("lt"), U'<'}, {QStringLiteral("gt"), U'>'},
        {QStringLiteral("quot"), U'"'}, {QStringLiteral("apos"), U'\''}, {QStringLiteral("nbsp"), 0xA0},
        {QStringLiteral("copy"), 0xA9}, {QStringLiteral("reg"), 0xAE}, {QStringLiteral("trade"), 0x2122},
        {QStringLiteral("hellip"), 0x2026}, {QStringLiteral("mdash"), 0x2014}, {QStringLiteral("ndash"), 0x2013},
        {QStringLiteral("lsquo"), 0x2018}, {QStringLiteral("rsquo"), 0x2019}, {QStringLiteral("ldquo"), 0x201C},
        {QStringLiteral("rdquo"), 0x201D}, {QStringLiteral("laquo"), 0xAB}, {QStringLiteral("raquo"), 0xBB},
        {QStringLiteral("bull"), 0x2022}, {QStringLiteral("middot"), 0xB7}, {QStringLiteral("deg"), 0xB0},
        {QStringLiteral("plusmn"), 0xB1}, {QStringLiteral("times"), 0xD7}, {QStringLiteral("divide"), 0xF7},
        {QStringLiteral("micro"), 0xB5}, {QStringLiteral("para"), 0xB6}, {QStringLiteral("sect"), 0xA7},
        {QStringLiteral("euro"), 0x20AC}, {QStringLiteral("pound"), 0xA3}, {QStringLiteral("yen"), 0xA5},
        {QStringLiteral("cent"), 0xA2}, {QStringLiteral("larr"), 0x2190}, {QStringLiteral("rarr"), 0x2192},
        {QStringLiteral("uarr"), 0x2191}, {QStringLiteral("darr"), 0x2193}, {QStringLiteral("harr"), 0x2194},
        {QStringLiteral("le"), 0x2264}, {QStringLiteral("ge"), 0x2265}, {QStringLiteral("ne"), 0x2260},
        {QStringLiteral("asymp"), 0x2248}, {QStringLiteral("infin"), 0x221E}, {QStringLiteral("minus"), 0x2212},
        {QStringLiteral("shy"), 0xAD}, {QStringLiteral("zwj"), 0x200D}, {QStringLiteral("zwnj"), 0x200C},
    };
    const auto found = named.constFind(name.toString());
    if (found == named.constEnd())
        return entity;
    const char32_t point = *found;
    return QString::fromUcs4(&point, 1);
}

QString decodeAttribute(const MD_ATTRIBUTE &attribute)
{
    QString out;
    if (attribute.size == 0 || !attribute.substr_offsets)
        return out;
    for (int i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
        const MD_OFFSET from = attribute.substr_offsets[i];
        const MD_OFFSET to = attribute.substr_offsets[i + 1];
        const QString piece = fromUtf8(attribute.text + from, to - from);
        switch (attribute.substr_types[i]) {
        case MD_TEXT_ENTITY: out += decodeEntity(piece); break;
        case MD_TEXT_NULLCHAR: out += QChar(0xFFFD); break;
        default: out += piece; break;
        }
    }
    return out;
}

// Walks md4c's block callbacks the way the chat wants them: every leaf block (paragraph, heading,
// code block, rule, table cell) is one run carrying the chain of blocks around it, innermost
// first; the runs are flattened into display blocks as they finish.
class Flattener
{
public:
    // What the tail search needs of one top-level block (a child of the document).
    struct TopBlock
    {
        qsizetype firstText = -1; // byte offset of its first text in the source; -1 when it has none
        char fence = 0;           // the fence character of a fenced code block
    };

    Flattener(const char *source, qsizetype size) : m_source(source), m_sourceSize(size) {}

    QList<ChatMarkdown::Block> finish()
    {
        if (m_leafOpen)
            finishLeaf();
        closeTable();
        return std::move(m_blocks);
    }

    const QList<TopBlock> &topBlocks() const { return m_tops; }
    // The top-level block each display block comes from, in the order of the blocks.
    const QList<qsizetype> &blockTops() const { return m_blockTops; }

    int enterBlock(MD_BLOCKTYPE type, void *detail)
    {
        if (m_leafOpen && m_leafImplicit)
            finishLeaf();
        if (m_stack.size() == 1) {
            TopBlock top;
            if (type == MD_BLOCK_CODE)
                top.fence = static_cast<MD_BLOCK_CODE_DETAIL *>(detail)->fence_char;
            m_tops.append(top);
        }
        Element element;
        element.type = type;
        element.identity = ++m_lastIdentity;
        switch (type) {
        case MD_BLOCK_OL:
            element.next = int(std::min<unsigned>(static_cast<MD_BLOCK_OL_DETAIL *>(detail)->start, 999'999'999));
            break;
        case MD_BLOCK_UL:
            element.next = 1;
            break;
        case MD_BLOCK_LI:
            if (!m_stack.isEmpty()) {
                Element &list = m_stack.last();
                element.index = list.next;
                if (list.next < std::numeric_limits<int>::max())
                    ++list.next;
            }
            break;
        case MD_BLOCK_H:
            element.index = int(static_cast<MD_BLOCK_H_DETAIL *>(detail)->level);
            break;
        case MD_BLOCK_CODE: {
            const auto *code = static_cast<MD_BLOCK_CODE_DETAIL *>(detail);
            const QString hint = decodeAttribute(code->lang);
            if (!hint.isEmpty())
                element.languageHint = hint;
            break;
        }
        case MD_BLOCK_TABLE: {
            const unsigned count = std::min(static_cast<MD_BLOCK_TABLE_DETAIL *>(detail)->col_count, 10'000u);
            element.columns = QList<ChatMarkdown::Alignment>(qsizetype(count), ChatMarkdown::Alignment::left);
            element.next = 0;
            break;
        }
        case MD_BLOCK_TR:
            if (Element *table = nearest(MD_BLOCK_TABLE)) {
                element.index = table->next++;
                element.next = 0;
            }
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            if (Element *row = nearest(MD_BLOCK_TR))
                element.index = row->next++;
            if (Element *table = nearest(MD_BLOCK_TABLE); table && element.index < table->columns.size()) {
                switch (static_cast<MD_BLOCK_TD_DETAIL *>(detail)->align) {
                case MD_ALIGN_CENTER: table->columns[element.index] = ChatMarkdown::Alignment::center; break;
                case MD_ALIGN_RIGHT: table->columns[element.index] = ChatMarkdown::Alignment::right; break;
                default: table->columns[element.index] = ChatMarkdown::Alignment::left; break;
                }
            }
            break;
        default:
            break;
        }
        m_stack.append(std::move(element));
        if (isLeaf(type))
            startLeaf(false);
        return 0;
    }

    int leaveBlock(MD_BLOCKTYPE type)
    {
        if (m_leafOpen)
            finishLeaf();
        if (m_stack.isEmpty())
            return 0;
        const Element element = m_stack.takeLast();
        // Cells can be seen before the delimiter row's later columns; take the final alignments.
        if (type == MD_BLOCK_TABLE && m_openTable && m_openTable->identity == element.identity)
            m_openTable->table.columns = element.columns;
        return 0;
    }

    int enterSpan(MD_SPANTYPE type, void *detail)
    {
        ensureLeaf();
        OpenSpan span;
        span.start = m_text.text.size();
        switch (type) {
        case MD_SPAN_EM: span.style = ChatStyledText::Style::emphasis; break;
        case MD_SPAN_STRONG: span.style = ChatStyledText::Style::strong; break;
        case MD_SPAN_CODE: span.style = ChatStyledText::Style::code; break;
        case MD_SPAN_DEL: span.style = ChatStyledText::Style::strikethrough; break;
        case MD_SPAN_A:
            span.style = ChatStyledText::Style::link;
            span.link = decodeAttribute(static_cast<MD_SPAN_A_DETAIL *>(detail)->href);
            break;
        default: break; // an image shows its description as plain text
        }
        // Spans are kept in the order they open, so enclosing spans come first.
        if (span.style) {
            span.slot = m_text.spans.size();
            m_text.spans.append({span.start, 0, *span.style, span.link});
        }
        m_spans.append(std::move(span));
        return 0;
    }

    int leaveSpan()
    {
        if (m_spans.isEmpty())
            return 0;
        const OpenSpan span = m_spans.takeLast();
        if (span.slot >= 0 && span.slot < m_text.spans.size())
            m_text.spans[span.slot].length = m_text.text.size() - span.start;
        return 0;
    }

    int text(MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size)
    {
        ensureLeaf();
        // Line breaks and some other texts are the parser's own strings, not the source's.
        if (!m_tops.isEmpty() && m_tops.last().firstText < 0 && type != MD_TEXT_BR && type != MD_TEXT_SOFTBR
            && type != MD_TEXT_NULLCHAR && text >= m_source && text < m_source + m_sourceSize)
            m_tops.last().firstText = text - m_source;
        switch (type) {
        case MD_TEXT_NULLCHAR: m_text.text += QChar(0xFFFD); break;
        case MD_TEXT_BR: m_text.text += QLatin1Char('\n'); break;
        case MD_TEXT_SOFTBR: m_text.text += QLatin1Char(' '); break;
        case MD_TEXT_ENTITY: m_text.text += decodeEntity(fromUtf8(text, size)); break;
        default: m_text.text += fromUtf8(text, size); break;
        }
        return 0;
    }

private:
    struct Element
    {
        MD_BLOCKTYPE type = MD_BLOCK_DOC;
        int identity = 0;
        int index = 0; // list item: ordinal; row: row index; cell: column index; heading: level
        int next = 0;  // list: next ordinal; table: next row; row: next column
        std::optional<QString> languageHint;
        QList<ChatMarkdown::Alignment> columns;
    };

    struct OpenSpan
    {
        qsizetype start = 0;
        qsizetype slot = -1;
        std::optional<ChatStyledText::Style> style;
        QString link;
    };

    struct OpenTable
    {
        int identity = 0;
        ChatMarkdown::Block block;
        ChatMarkdown::Table table;
        qsizetype top = 0;
    };

    static bool isLeaf(MD_BLOCKTYPE type)
    {
        switch (type) {
        case MD_BLOCK_P: case MD_BLOCK_H: case MD_BLOCK_CODE: case MD_BLOCK_HR:
        case MD_BLOCK_HTML: case MD_BLOCK_TH: case MD_BLOCK_TD:
            return true;
        default:
            return false;
        }
    }

    Element *nearest(MD_BLOCKTYPE type)
    {
        for (qsizetype i = m_stack.size() - 1; i >= 0; --i)
            if (m_stack[i].type == type)
                return &m_stack[i];
        return nullptr;
    }

    // Text straight inside a container (the items of a tight list) is a paragraph of its own.
    void ensureLeaf()
    {
        if (!m_leafOpen)
            startLeaf(true);
    }

    void startLeaf(bool implicit)
    {
        m_leafOpen = true;
        m_leafImplicit = implicit;
        m_leafIsRule = !implicit && !m_stack.isEmpty() && m_stack.last().type == MD_BLOCK_HR;
        m_text = {};
        m_spans.clear();
    }

    void finishLeaf()
    {
        m_leafOpen = false;
        m_spans.clear();
        ChatStyledText text = std::move(m_text);
        m_text = {};
        // A block without characters makes no run, and so no block; a rule has none by nature.
        if (text.isEmpty() && !m_leafIsRule)
            return;
        text.spans.removeIf([](const ChatStyledText::Span &span) { return span.length <= 0; });
        flatten(std::move(text));
    }

    void flatten(ChatStyledText text)
    {
        ChatMarkdown::Block block;
        block.text = std::move(text);
        std::optional<int> tableIdentity;
        bool cellSeen = false;
        int rowIndex = 0;
        int columnIndex = 0;
        std::optional<std::pair<int, int>> rememberedItem; // identity, ordinal
        const Element *tableElement = nullptr;

        for (qsizetype i = m_stack.size() - 1; i >= 0; --i) {
            const Element &element = m_stack[i];
            switch (element.type) {
            case MD_BLOCK_H: block.kind = ChatMarkdown::Heading{element.index}; break;
            case MD_BLOCK_CODE: block.kind = ChatMarkdown::Code{element.languageHint}; break;
            case MD_BLOCK_HR: block.kind = ChatMarkdown::Rule{}; break;
            case MD_BLOCK_QUOTE: block.quoted = true; break;
            case MD_BLOCK_LI:
                ++block.listDepth;
                if (!rememberedItem)
                    rememberedItem = std::pair{element.identity, element.index};
                break;
            case MD_BLOCK_OL:
            case MD_BLOCK_UL:
                if (rememberedItem && !m_markedItems.contains(rememberedItem->first)) {
                    m_markedItems.insert(rememberedItem->first);
                    block.marker = element.type == MD_BLOCK_OL
                        ? QString::number(rememberedItem->second) + QLatin1Char('.')
                        : QStringLiteral("\u2022");
                }
                break;
            case MD_BLOCK_TABLE:
                tableIdentity = element.identity;
                tableElement = &element;
                break;
            case MD_BLOCK_TR: rowIndex = element.index; break;
            case MD_BLOCK_TH:
            case MD_BLOCK_TD:
                columnIndex = element.index;
                cellSeen = true;
                break;
            default: break;
            }
        }

        if (m_openTable && (!tableIdentity || *tableIdentity != m_openTable->identity))
            closeTable();
        if (tableIdentity && cellSeen) {
            if (!m_openTable)
                m_openTable = OpenTable{*tableIdentity, block, {tableElement->columns, {}}, currentTop()};
            m_openTable->table.rows[rowIndex][columnIndex] = std::move(block.text);
            return;
        }
        m_blocks.append(std::move(block));
        m_blockTops.append(currentTop());
    }

    qsizetype currentTop() const { return std::max<qsizetype>(0, m_tops.size() - 1); }

    void closeTable()
    {
        if (!m_openTable)
            return;
        ChatMarkdown::Block block = std::move(m_openTable->block);
        block.kind = std::move(m_openTable->table);
        m_blocks.append(std::move(block));
        m_blockTops.append(m_openTable->top);
        m_openTable.reset();
    }

    const char *m_source = nullptr;
    qsizetype m_sourceSize = 0;
    QList<TopBlock> m_tops;
    QList<qsizetype> m_blockTops;
    QList<Element> m_stack;
    int m_lastIdentity = 0;
    bool m_leafOpen = false;
    bool m_leafImplicit = false;
    bool m_leafIsRule = false;
    ChatStyledText m_text;
    QList<OpenSpan> m_spans;
    QSet<int> m_markedItems;
    std::optional<OpenTable> m_openTable;
    QList<ChatMarkdown::Block> m_blocks;
};

// One parse of a source text: its blocks and what the tail search needs.
struct Parse
{
    bool ok = false;
    QList<ChatMarkdown::Block> blocks;
    QList<Flattener::TopBlock> tops;
    QList<qsizetype> blockTops;
};

Parse parseSource(const QByteArray &utf8)
{
    Parse out;
    if (quint64(utf8.size()) > std::numeric_limits<MD_SIZE>::max())
        return out;
    Flattener flattener(utf8.constData(), utf8.size());
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = kDialect;
    parser.enter_block = [](MD_BLOCKTYPE type, void *detail, void *self) {
        return static_cast<Flattener *>(self)->enterBlock(type, detail);
    };
    parser.leave_block = [](MD_BLOCKTYPE type, void *, void *self) {
        return static_cast<Flattener *>(self)->leaveBlock(type);
    };
    parser.enter_span = [](MD_SPANTYPE type, void *detail, void *self) {
        return static_cast<Flattener *>(self)->enterSpan(type, detail);
    };
    parser.leave_span = [](MD_SPANTYPE, void *, void *self) {
        return static_cast<Flattener *>(self)->leaveSpan();
    };
    parser.text = [](MD_TEXTTYPE type, const MD_CHAR *chars, MD_SIZE size, void *self) {
        return static_cast<Flattener *>(self)->text(type, chars, size);
    };
    if (md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, &flattener) != 0)
        return out;
    out.ok = true;
    out.blocks = flattener.finish();
    out.tops = flattener.topBlocks();
    out.blockTops = flattener.blockTops();
    return out;
}

QList<ChatMarkdown::Block> plainBlock(const QString &text)
{
    ChatMarkdown::Block plain;
    plain.text.text = text;
    return {plain};
}

// The lines of a source, as the parser splits them (LF, CR LF or CR ends a line).
class Lines
{
public:
    explicit Lines(const QByteArray &utf8) : m_utf8(utf8)
    {
        m_starts.append(0);
        for (qsizetype i = 0; i < utf8.size(); ++i) {
            const char c = utf8[i];
            if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
            if (c == '\r' || c == '\n')
                m_starts.append(i + 1);
        }
    }

    qsizetype count() const { return m_starts.size(); }
    qsizetype start(qsizetype line) const { return m_starts[line]; }
    qsizetype lineOf(qsizetype offset) const
    {
        return qsizetype(std::upper_bound(m_starts.cbegin(), m_starts.cend(), offset) - m_starts.cbegin()) - 1;
    }
    // The line without its line break.
    QByteArrayView text(qsizetype line) const
    {
        qsizetype end = line + 1 < m_starts.size() ? m_starts[line + 1] : m_utf8.size();
        while (end > m_starts[line] && (m_utf8[end - 1] == '\n' || m_utf8[end - 1] == '\r'))
            --end;
        return QByteArrayView(m_utf8).sliced(m_starts[line], end - m_starts[line]);
    }
    bool terminated(qsizetype line) const { return line + 1 < m_starts.size(); }

private:
    const QByteArray &m_utf8;
    QList<qsizetype> m_starts;
};

bool isBlank(QByteArrayView line)
{
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A list item's marker at the start of the line: it may continue an earlier list.
bool startsListItem(QByteArrayView line)
{
    const auto endsMarker = [&](qsizetype at) { return at == line.size() || line[at] == ' ' || line[at] == '\t'; };
    if (!line.isEmpty() && (line[0] == '-' || line[0] == '+' || line[0] == '*'))
        return endsMarker(1);
    qsizetype digits = 0;
    while (digits < line.size() && isDigit(line[digits]))
        ++digits;
    return digits >= 1 && digits <= 9 && digits < line.size() && (line[digits] == '.' || line[digits] == ')')
        && endsMarker(digits + 1);
}

// An opening code fence of this character: up to three spaces, then three or more of it.
bool isFence(QByteArrayView line, char fence)
{
    qsizetype i = 0;
    while (i < line.size() && i < 3 && line[i] == ' ')
        ++i;
    qsizetype run = 0;
    while (i + run < line.size() && line[i + run] == fence)
        ++run;
    return run >= 3;
}

// Where a longer text that extends this source can be parsed again from: the start of the last
// top-level block whose first line can be told for certain, as a byte offset and the number of
// blocks before it. Certain means that whatever follows, that line begins a top-level block and
// nothing before it can change:
// - it opens a fenced code block right above the block's first text; or
// - it follows a blank line and starts in the first column with neither white space nor a list
//   marker (after a blank line only a list can go on, through indented lines or another item),
//   and the block's first text is on it. A last, unfinished line of digits alone could still
//   become a list item, so it does not count.
// The source's own start always counts.
std::pair<qsizetype, qsizetype> tailOf(const QByteArray &utf8, const Parse &parse)
{
    const Lines lines(utf8);
    for (qsizetype top = parse.tops.size() - 1; top >= 1; --top) {
        const Flattener::TopBlock &block = parse.tops[top];
        if (block.firstText < 0)
            continue;
        const qsizetype line = lines.lineOf(block.firstText);
        std::optional<qsizetype> start;
        if (block.fence) {
            if (line >= 1 && isFence(lines.text(line - 1), block.fence))
                start = line - 1;
        } else if (line >= 1 && isBlank(lines.text(line - 1))) {
            const QByteArrayView text = lines.text(line);
            const bool digitsOnly = std::all_of(text.begin(), text.end(), isDigit);
            if (!text.isEmpty() && uchar(text[0]) > 0x20 && !startsListItem(text)
                && (lines.terminated(line) || !digitsOnly))
                start = line;
        }
        if (!start)
            continue;
        const qsizetype kept =
            std::lower_bound(parse.blockTops.cbegin(), parse.blockTops.cend(), top) - parse.blockTops.cbegin();
        return {lines.start(*start), kept};
    }
    return {0, 0};
}

// UTF-16 units of the first `bytes` bytes of valid UTF-8.
qsizetype utf16Length(const QByteArray &utf8, qsizetype bytes)
{
    qsizetype units = 0;
    for (qsizetype i = 0; i < bytes; ++i) {
        const uchar c = uchar(utf8[i]);
        if ((c & 0xC0) != 0x80)
            units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

// Link reference definitions apply to the whole text; a text that may hold one is parsed whole.
bool mayDefineLinks(const QString &text)
{
    return text.contains(QLatin1String("]:"));
}

} // namespace

QList<ChatMarkdown::Block> ChatMarkdown::blocks(const QString &text)
{
    if (text.isEmpty())
        return {};
    Parse parse = parseSource(text.toUtf8());
    if (!parse.ok)
        return plainBlock(text);
    return std::move(parse.blocks);
}

ChatMarkdown::Document ChatMarkdown::parse(const QString &text)
{
    Document document;
    document.text = text;
    if (text.isEmpty())
        return document;
    const QByteArray utf8 = text.toUtf8();
    Parse parse = parseSource(utf8);
    if (!parse.ok) {
        // Nothing of a text the parser refused is final.
        document.blocks = plainBlock(text);
        return document;
    }
    const auto [tailByte, tailBlock] = tailOf(utf8, parse);
    document.blocks = std::move(parse.blocks);
    document.tailStart = utf16Length(utf8, tailByte);
    document.tailBlock = tailBlock;
    return document;
}

ChatMarkdown::Document ChatMarkdown::update(const Document &shown, const QString &text)
{
    if (text == shown.text) {
        Document same = shown;
        same.reparsedFrom = same.blocks.size();
        return same;
    }
    if (shown.text.isEmpty() || !text.startsWith(shown.text) || mayDefineLinks(text)
        || shown.tailBlock > shown.blocks.size())
        return parse(text);
    const QByteArray tail = QStringView(text).sliced(shown.tailStart).toUtf8();
    Parse parse = parseSource(tail);
    if (!parse.ok)
        return ChatMarkdown::parse(text);
    const auto [tailByte, tailBlock] = tailOf(tail, parse);
    Document document;
    document.text = text;
    document.blocks = shown.blocks.first(shown.tailBlock);
    document.blocks += std::move(parse.blocks);
    document.tailStart = shown.tailStart + utf16Length(tail, tailByte);
    document.tailBlock = shown.tailBlock + tailBlock;
    document.reparsedFrom = shown.tailBlock;
    return document;
}

QString ChatMarkdown::plainText(const QString &text)
{
    QStringList lines;
    for (const Block &block : blocks(text)) {
        if (std::holds_alternative<Rule>(block.kind))
            continue;
        if (const auto *table = std::get_if<Table>(&block.kind)) {
            for (const auto &row : table->rows) {
                QStringList cells;
                for (const ChatStyledText &cell : row)
                    cells.append(cell.text);
                lines.append(cells.join(QStringLiteral(", ")));
            }
            continue;
        }
        const QString words = block.text.text.trimmed();
        if (words.isEmpty())
            continue;
        lines.append(block.marker ? *block.marker + QLatin1Char(' ') + words : words);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace marl
