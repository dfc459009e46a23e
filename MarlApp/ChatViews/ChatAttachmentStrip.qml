pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Marl

// A horizontal strip of attachment tiles, in the given order: an image tile for an image, a file
// chip for any other file. With `removable` every tile has a remove button, whose click emits
// `remove` with the attachment's id; without it the strip is read-only. The tiles show at their
// own width when they fit and scroll sideways, at the same height, when they do not.
//
// `attachments` takes the chat store's form: [{id, name, mimeType, data}].
Item {
    id: strip
    property var attachments: []
    property bool removable: false
    signal remove(string attachmentId)

    objectName: "chat.attachmentStrip"
    readonly property bool scrolls: tileRow.implicitWidth > width
    implicitWidth: tileRow.implicitWidth
    implicitHeight: tileRow.implicitHeight + 4

    ChatAttachmentStripModel {
        id: tiles
        attachments: strip.attachments
    }

    Flickable {
        id: scroller
        objectName: "chat.attachmentScroll"
        width: strip.width
        height: strip.implicitHeight
        contentWidth: tileRow.implicitWidth
        contentHeight: height
        clip: strip.scrolls
        interactive: strip.scrolls
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.horizontal: ScrollBar {
            Accessible.name: "Attachments"
            Accessible.ignored: !visible
            policy: strip.scrolls ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        Row {
            id: tileRow
            y: 2
            spacing: 8

            Repeater {
                model: tiles
                delegate: Item {
                    id: tile
                    required property string key
                    required property string name
                    required property string mimeType
                    required property string base64
                    required property bool isImage
                    required property string symbol
                    required property string sizeText
                    width: tile.isImage ? imageTile.implicitWidth : fileChip.implicitWidth
                    height: tile.isImage ? imageTile.implicitHeight : fileChip.implicitHeight

                    // Both kinds are declared, one shown: a component loaded here could not
                    // reach the tile's values. The hidden one decodes nothing.
                    ChatImageAttachment {
                        id: imageTile
                        visible: tile.isImage
                        attachmentId: tile.isImage ? tile.key : ""
                        name: tile.name
                        mimeType: tile.isImage ? tile.mimeType : ""
                        base64: tile.isImage ? tile.base64 : ""
                        removable: strip.removable
                        onRemoveClicked: strip.remove(tile.key)
                    }
                    ChatAttachmentChip {
                        id: fileChip
                        visible: !tile.isImage
                        attachmentId: tile.key
                        name: tile.name
                        symbol: tile.symbol
                        sizeText: tile.sizeText
                        removable: strip.removable
                        onRemoveClicked: strip.remove(tile.key)
                    }
                }
            }
        }
    }
}
