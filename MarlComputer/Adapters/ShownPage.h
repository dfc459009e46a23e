#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace marl::ShownPage {

// One document of a browser window (a tab's page, or a preloaded one).
struct Document {
    bool showing = false;
    // It lies in the panel that the selected tab labels.
    bool inSelectedTab = false;
    std::optional<QString> url;
};

// The document the window shows: the selected tab's, else the only one that reads showing, else
// the only one at the address the address field holds, else the only one. A browser that is
// covered drops showing from every document, so that state alone cannot tell; a guess among
// several (the first was a background tab's) would name a page the user does not see.
std::optional<std::size_t> choose(const std::vector<Document> &documents, const std::optional<QString> &address);

// Whether an address field's text is this document's address: the field leaves the scheme and a
// trailing slash out ("127.0.0.1:8080/b.html").
bool sameAddress(const QString &field, const QString &url);

} // namespace marl::ShownPage
