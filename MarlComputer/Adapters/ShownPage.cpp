/*
 * Picks one document by trying tests in a fixed order, each of which counts only when exactly one
 * document passes it. No hit or a tie falls through to the next test.
 */
#include "Adapters/ShownPage.h"

#include <QRegularExpression>

namespace marl::ShownPage {

namespace {

std::optional<std::size_t> only(const std::vector<Document> &documents, const auto &wanted)
{
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        if (!wanted(documents[i]))
            continue;
        // A second hit voids the test: two showing documents count the same as none.
        if (found)
            return std::nullopt;
        found = i;
    }
    return found;
}

QString bare(const QString &address)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    QString out = address.trimmed();
    out.remove(scheme);
    while (out.endsWith(u'/'))
        out.chop(1);
    return out;
}

} // namespace

bool sameAddress(const QString &field, const QString &url)
{
    const QString a = bare(field);
    // A field that is blank or holds just a scheme and slashes matches nothing, not even an empty
    // url.
    return !a.isEmpty() && a.compare(bare(url), Qt::CaseInsensitive) == 0;
}

std::optional<std::size_t> choose(const std::vector<Document> &documents, const std::optional<QString> &address)
{
    if (const auto tab = only(documents, [](const Document &d) { return d.inSelectedTab; }))
        return tab;
    if (const auto shown = only(documents, [](const Document &d) { return d.showing; }))
        return shown;
    if (address) {
        if (const auto at = only(documents, [&](const Document &d) { return d.url && sameAddress(*address, *d.url); }))
            return at;
    }
    // A lone document is taken even when its url differs from the address.
    if (documents.size() == 1)
        return 0;
    return std::nullopt;
}

} // namespace marl::ShownPage
