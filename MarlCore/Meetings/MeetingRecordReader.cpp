#include "Meetings/MeetingRecordReader.h"

#include <charconv>
#include <cmath>

namespace marl::MeetingRecordReader {

namespace {

struct Reader {
    const char *p;
    const char *end;

    bool atEnd() const { return p >= end; }
    char peek() const { return p < end ? *p : '\0'; }

    void skipSpace()
    {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    }

    bool take(char c)
    {
        skipSpace();
        if (p < end && *p == c) {
            ++p;
            return true;
        }
        return false;
    }
};

// Strict UTF-8 (no overlong forms, surrogates or code points past U+10FFFF) and, to stay inside
// what every JSON reader takes alike, no noncharacters.
bool plainUtf8(const unsigned char *s, qsizetype n)
{
    qsizetype i = 0;
    while (i < n) {
        const unsigned c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        char32_t cp = 0;
        if (c >= 0xC2 && c < 0xE0) {
            more = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c < 0xF0) {
            more = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c < 0xF5) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (n - i <= more)
            return false;
        for (int k = 1; k <= more; ++k) {
            const unsigned t = s[i + k];
            if ((t & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        if ((cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE)
            return false;
        i += more + 1;
    }
    return true;
}

// A string at the reader (on its opening quote), decoded; only the short escapes.
std::optional<QString> readString(Reader &r)
{
    if (r.peek() != '"')
        return std::nullopt;
    ++r.p;
    const char *start = r.p;
    bool ascii = true;
    bool escaped = false;
    while (r.p < r.end && *r.p != '"') {
        const unsigned char c = static_cast<unsigned char>(*r.p);
        if (c < 0x20)
            return std::nullopt;
        if (c == '\\') {
            escaped = true;
            if (++r.p >= r.end)
                return std::nullopt;
        } else if (c >= 0x80) {
            ascii = false;
        }
        ++r.p;
    }
    if (r.p >= r.end)
        return std::nullopt;
    const char *stop = r.p++;
    if (!escaped) {
        if (ascii)
            return QString::fromLatin1(start, stop - start);
        if (!plainUtf8(reinterpret_cast<const unsigned char *>(start), stop - start))
            return std::nullopt;
        return QString::fromUtf8(start, stop - start);
    }
    QByteArray bytes;
    bytes.reserve(stop - start);
    for (const char *q = start; q < stop; ++q) {
        if (*q != '\\') {
            bytes.append(*q);
            continue;
        }
        switch (*++q) {
        case '"': bytes.append('"'); break;
        case '\\': bytes.append('\\'); break;
        case '/': bytes.append('/'); break;
        case 'b': bytes.append('\b'); break;
        case 'f': bytes.append('\f'); break;
        case 'n': bytes.append('\n'); break;
        case 'r': bytes.append('\r'); break;
        case 't': bytes.append('\t'); break;
        default: return std::nullopt; // \u and anything else: the document road
        }
    }
    if (!ascii && !plainUtf8(reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size()))
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

// A key without escapes, as its bytes.
std::optional<QByteArrayView> readKey(Reader &r)
{
    r.skipSpace();
    if (r.peek() != '"')
        return std::nullopt;
    const char *start = ++r.p;
    while (r.p < r.end && *r.p != '"') {
        if (*r.p == '\\' || static_cast<unsigned char>(*r.p) < 0x20)
            return std::nullopt;
        ++r.p;
    }
    if (r.p >= r.end)
        return std::nullopt;
    const QByteArrayView key(start, r.p - start);
    ++r.p;
    if (!r.take(':'))
        return std::nullopt;
    r.skipSpace();
    return key;
}

// A JSON number as a document reader gives it: an integer that fits 64 bits becomes that integer
// made double, everything else the nearest double; no infinities.
std::optional<double> readNumber(Reader &r)
{
    const char *start = r.p;
    const char *q = r.p;
    if (q < r.end && *q == '-')
        ++q;
    if (q >= r.end || *q < '0' || *q > '9')
        return std::nullopt;
    if (*q == '0') {
        ++q;
    } else {
        while (q < r.end && *q >= '0' && *q <= '9')
            ++q;
    }
    bool integral = true;
    if (q < r.end && *q == '.') {
        integral = false;
        ++q;
        const char *digits = q;
        while (q < r.end && *q >= '0' && *q <= '9')
            ++q;
        if (q == digits)
            return std::nullopt;
    }
    if (q < r.end && (*q == 'e' || *q == 'E')) {
        integral = false;
        ++q;
        if (q < r.end && (*q == '+' || *q == '-'))
            ++q;
        const char *digits = q;
        while (q < r.end && *q >= '0' && *q <= '9')
            ++q;
        if (q == digits)
            return std::nullopt;
    }
    r.p = q;
    if (integral) {
        long long n = 0;
        const auto [at, ec] = std::from_chars(start, q, n);
        if (ec == std::errc() && at == q)
            return double(n);
    }
    double d = 0;
    const auto [at, ec] = std::from_chars(start, q, d);
    if (ec != std::errc() || at != q || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<qint64> readInteger(Reader &r)
{
    const auto d = readNumber(r);
    if (!d || std::trunc(*d) != *d || std::fabs(*d) >= 9007199254740992.0)
        return std::nullopt;
    return qint64(*d);
}

std::optional<MeetingLine> readLine(Reader &r)
{
    if (!r.take('{'))
        return std::nullopt;
    MeetingLine line;
    enum : unsigned { id = 1, track = 2, start = 4, end = 8, text = 16, speakerID = 32, speakerPart = 64 };
    unsigned seen = 0;
    const auto mark = [&seen](unsigned bit) {
        if (seen & bit)
            return false;
        seen |= bit;
        return true;
    };
    if (r.take('}'))
        return std::nullopt;
    while (true) {
        const auto key = readKey(r);
        if (!key)
            return std::nullopt;
        if (*key == "id") {
            auto value = readString(r);
            if (!mark(id) || !value)
                return std::nullopt;
            line.id = std::move(*value);
        } else if (*key == "text") {
            auto value = readString(r);
            if (!mark(text) || !value)
                return std::nullopt;
            line.text = std::move(*value);
        } else if (*key == "track") {
            if (!mark(track))
                return std::nullopt;
            const char *begin = r.p;
            const auto value = readString(r);
            const QByteArrayView raw(begin, r.p - begin);
            if (!value)
                return std::nullopt;
            if (raw == "\"me\"")
                line.track = MeetingTrack::me;
            else if (raw == "\"them\"")
                line.track = MeetingTrack::them;
            else
                return std::nullopt;
        } else if (*key == "start" || *key == "end") {
            const auto value = readNumber(r);
            if (!mark(*key == "start" ? start : end) || !value)
                return std::nullopt;
            (*key == "start" ? line.start : line.end) = *value;
        } else if (*key == "speakerID" || *key == "speakerPart") {
            if (!mark(*key == "speakerID" ? speakerID : speakerPart))
                return std::nullopt;
            std::optional<qint64> &field = *key == "speakerID" ? line.speakerID : line.speakerPart;
            if (QByteArrayView(r.p, r.end - r.p).startsWith("null")) {
                r.p += 4;
                field.reset();
            } else {
                field = readInteger(r);
                if (!field)
                    return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
        if (r.take(','))
            continue;
        if (r.take('}'))
            break;
        return std::nullopt;
    }
    if ((seen & (id | track | start | end | text)) != (id | track | start | end | text))
        return std::nullopt;
    return line;
}

std::optional<QList<MeetingLine>> readLines(Reader &r)
{
    if (!r.take('['))
        return std::nullopt;
    QList<MeetingLine> lines;
    if (r.take(']'))
        return lines;
    while (true) {
        auto line = readLine(r);
        if (!line)
            return std::nullopt;
        lines.append(std::move(*line));
        if (r.take(','))
            continue;
        if (r.take(']'))
            return lines;
        return std::nullopt;
    }
}

// Steps over one value of any kind without reading it: the general decoder reads it later and
// refuses the record if it is not JSON.
bool skipValue(Reader &r)
{
    int depth = 0;
    do {
        if (r.atEnd())
            return false;
        const char c = *r.p;
        if (c == '"') {
            ++r.p;
            while (r.p < r.end && *r.p != '"')
                r.p += *r.p == '\\' ? 2 : 1;
            if (r.p >= r.end)
                return false;
            ++r.p;
        } else if (c == '{' || c == '[') {
            ++depth;
            ++r.p;
        } else if (c == '}' || c == ']') {
            if (--depth < 0)
                return false;
            ++r.p;
        } else if (depth > 0) {
            ++r.p;
        } else {
            const char *start = r.p;
            while (r.p < r.end && *r.p != ',' && *r.p != '}' && *r.p != ']' && *r.p != ' ' && *r.p != '\n'
                   && *r.p != '\r' && *r.p != '\t')
                ++r.p;
            if (r.p == start)
                return false;
        }
    } while (depth > 0);
    return true;
}

} // namespace

std::optional<Split> split(const QByteArray &bytes)
{
    Reader r{bytes.constData(), bytes.constData() + bytes.size()};
    if (!r.take('{'))
        return std::nullopt;
    Split out;
    bool seenLines = false;
    out.rest.reserve(4096);
    out.rest.append('{');
    bool first = true;
    if (!r.take('}')) {
        while (true) {
            r.skipSpace();
            const char *keyStart = r.p;
            const auto key = readKey(r);
            if (!key)
                return std::nullopt;
            if (*key == "lines") {
                // Which of two would win is the document reader's business.
                if (seenLines)
                    return std::nullopt;
                seenLines = true;
            }
            if (*key == "lines" && r.peek() == '[') {
                out.lines = readLines(r);
                if (!out.lines)
                    return std::nullopt;
            } else {
                const QByteArrayView quotedKey(keyStart, key->constData() + key->size() + 1 - keyStart);
                const char *valueStart = r.p;
                if (!skipValue(r))
                    return std::nullopt;
                if (!first)
                    out.rest.append(',');
                first = false;
                out.rest.append(quotedKey.constData(), quotedKey.size());
                out.rest.append(':');
                out.rest.append(valueStart, r.p - valueStart);
            }
            if (r.take(','))
                continue;
            if (r.take('}'))
                break;
            return std::nullopt;
        }
    }
    r.skipSpace();
    if (!r.atEnd())
        return std::nullopt;
    out.rest.append('}');
    return out;
}

} // namespace marl::MeetingRecordReader
