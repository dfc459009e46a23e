#pragma once

// Builds a JSON value from fuzz bytes, with member names and texts drawn mostly from a given
// vocabulary, so the decoders' element rules are reached far more often than random bytes
// (which the JSON parser, built without coverage, mostly rejects) would reach them.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstring>

namespace marl::fuzz {

class JsonFromBytes {
public:
    JsonFromBytes(const uint8_t *data, size_t size, QStringList words) : m_data(data), m_size(size), m_words(std::move(words)) {}

    QJsonValue value(int depth = 0)
    {
        switch (byte() % (depth >= 5 ? 5 : 7)) {
        case 0: return QJsonValue(bool(byte() & 1));
        case 1: return QJsonValue(number());
        case 2: return QJsonValue(text());
        case 3: return QJsonValue(QJsonValue::Null);
        case 4: return QJsonValue(text());
        case 5: {
            QJsonArray array;
            const int n = byte() % 8;
            for (int i = 0; i < n && !done(); ++i)
                array.append(value(depth + 1));
            return array;
        }
        default: {
            QJsonObject object;
            const int n = byte() % 10;
            for (int i = 0; i < n && !done(); ++i)
                object.insert(text(), value(depth + 1));
            return object;
        }
        }
    }

    // The bytes as a JSON document text (objects and arrays only form a document).
    QByteArray document()
    {
        const QJsonValue v = value();
        if (v.isObject())
            return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
        if (v.isArray())
            return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
        return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    }

private:
    bool done() const { return m_at >= m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }

    double number()
    {
        switch (byte() % 6) {
        case 0: return 0;
        case 1: return 1;
        case 2: return -1;
        case 3: return byte() * 7.0;
        case 4: return 1.7e12 + byte();
        default: {
            double d = 0;
            uint8_t raw[sizeof d] = {};
            for (auto &b : raw)
                b = byte();
            std::memcpy(&d, raw, sizeof d);
            return d;
        }
        }
    }

    QString text()
    {
        const uint8_t pick = byte();
        if (pick < 200 && !m_words.isEmpty())
            return m_words.at(pick % m_words.size());
        const int n = byte() % 16;
        QByteArray raw;
        for (int i = 0; i < n; ++i)
            raw.append(char(byte()));
        return QString::fromUtf8(raw);
    }

    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
    QStringList m_words;
};

} // namespace marl::fuzz
