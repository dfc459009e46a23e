import QtQuick
import Marl

// One row of a message body: the list marker column, the block's content by kind, the quote bar
// and the space above.
Item {
    id: row
    required property int index
    required property string kind
    required property string richText
    required property string plainText
    required property string marker
    required property bool hasMarker
    required property int listDepth
    required property bool quoted
    required property int spacingBefore
    required property int headingSize
    required property string codeText
    required property string languageHint
    required property var tableColumns
    required property var tableCells
    signal linkClicked(string link)

    objectName: "chat.messageBlock"
    // A block that starts a list item is read as one, with its marker; the others leave the tree
    // to their contents.
    Accessible.role: Accessible.ListItem
    Accessible.name: marker + " " + plainText
    Accessible.ignored: !hasMarker

    readonly property bool inList: listDepth >= 1
    readonly property real indent: (inList ? (listDepth - 1) * 18 : 0) + (quoted ? 12 : 0)
    readonly property real markerWidth: inList ? Math.max(18, markerText.implicitWidth) : 0
    readonly property real contentX: indent + (inList ? markerWidth + 8 : 0)
    readonly property Item contentItem: content.item as Item
    readonly property real contentBaseline: contentItem ? contentItem.baselineOffset : 0
    // The marker and the content share their first baseline.
    readonly property real firstBaseline: Math.max(contentBaseline, inList ? markerText.baselineOffset : 0)
    readonly property real blockHeight: Math.max(content.y + content.height,
                                                 inList ? markerText.y + markerText.height : 0) - spacingBefore

    implicitHeight: spacingBefore + blockHeight
    height: implicitHeight

    // See ChatMessageBody.layOut().
    function layOut() {
        const box = content.item as ChatCodeBox
        if (box)
            box.layOut()
    }

    Rectangle {
        objectName: "chat.quoteBar"
        visible: row.quoted
        x: 0
        y: row.spacingBefore
        width: 3
        height: row.blockHeight
        color: Theme.strongLine
    }

    Text {
        id: markerText
        objectName: "chat.listMarker"
        visible: row.inList
        x: row.indent
        y: row.spacingBefore + row.firstBaseline - baselineOffset
        width: row.markerWidth
        horizontalAlignment: Text.AlignRight
        text: row.marker
        textFormat: Text.PlainText
        color: Theme.secondary
        font.family: Theme.fontFamily
        font.pixelSize: 15
        // The row says its marker.
        Accessible.ignored: true
    }

    Loader {
        id: content
        objectName: "chat.blockContent"
        x: row.contentX
        y: row.spacingBefore + row.firstBaseline - row.contentBaseline
        width: Math.max(0, row.width - row.contentX)
        sourceComponent: row.kind === "code" ? codeBox
            : row.kind === "table" ? table
            : row.kind === "rule" ? rule
            : blockText
    }

    // The contents know nothing of the row (a loaded component cannot reach it); the row hands
    // them their values.
    Binding {
        target: content.item
        when: row.kind === "body" || row.kind === "heading"
        property: "text"
        value: row.richText
    }
    Binding {
        target: content.item
        when: row.kind === "heading"
        property: "pixelSize"
        value: row.headingSize
    }
    Binding {
        target: content.item
        when: row.kind === "heading"
        property: "isHeading"
        value: true
    }
    Binding {
        target: content.item
        when: row.kind === "body" || row.kind === "heading"
        property: "objectName"
        value: row.kind === "heading" ? "chat.headingText" : "chat.bodyText"
    }
    Binding {
        target: content.item
        when: row.kind === "code"
        property: "codeText"
        value: row.codeText
    }
    Binding {
        target: content.item
        when: row.kind === "code"
        property: "languageHint"
        value: row.languageHint
    }
    Binding {
        target: content.item
        when: row.kind === "table"
        property: "columns"
        value: row.tableColumns
    }
    Binding {
        target: content.item
        when: row.kind === "table"
        property: "cells"
        value: row.tableCells
    }
    Connections {
        target: content.item
        ignoreUnknownSignals: true
        function onLinkClicked(link: string) { row.linkClicked(link) }
    }

    Component {
        id: blockText
        ChatBlockText { }
    }
    Component {
        id: codeBox
        ChatCodeBox { }
    }
    Component {
        id: table
        ChatTableGrid { }
    }
    Component {
        id: rule
        ChatRule { }
    }
}
