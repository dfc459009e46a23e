import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Marl

// An image attachment of a strip: a thumbnail tile (the "photo" symbol until the thumbnail is
// decoded, and for an image that cannot be), a remove button over its corner that shows while
// the pointer is over the tile or the button has focus, and a larger preview in a popover.
ActionButton {
    id: tile
    property string attachmentId
    property string name
    property string mimeType
    property string base64
    property bool removable: false
    signal removeClicked()

    objectName: "chat.imageAttachment"
    readonly property bool previewing: preview.opened
    readonly property bool removeShown: tile.hovered || removeButton.hovered || removeButton.activeFocus
    readonly property size tileSize: thumbnail.tileSize
    implicitWidth: tileSize.width
    implicitHeight: tileSize.height
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.Button
    Accessible.name: "Preview " + tile.name
    Accessible.onPressAction: preview.open()
    ToolTip.visible: tile.hovered && !removeButton.hovered
    ToolTip.delay: 800
    ToolTip.text: tile.name
    onClicked: preview.open()

    background: Rectangle {
        radius: 10
        color: Theme.hover
    }
    Item {
        anchors.fill: parent
        ChatAttachmentImage {
            id: thumbnail
            objectName: "chat.imageThumbnail"
            anchors.fill: parent
            attachmentId: tile.attachmentId
            mimeType: tile.mimeType
            base64: tile.base64
            maxPixelSize: 256
            radius: 10
            visible: thumbnail.ready
        }
        SymbolIcon {
            objectName: "chat.imagePlaceholder"
            anchors.centerIn: parent
            visible: !thumbnail.ready
            width: 22
            height: 22
            symbol: "photo"
            color: Theme.secondary
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: "transparent"
            border.width: 1
            border.color: Theme.line
        }
    }

    ActionButton {
        id: removeButton
        objectName: "chat.imageRemove"
        visible: tile.removable
        x: tile.width - width
        y: 0
        width: 26
        height: 26
        opacity: tile.removeShown ? 1 : 0
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.Button
        Accessible.name: "Remove " + tile.name
        Accessible.onPressAction: tile.removeClicked()
        ToolTip.visible: hovered
        ToolTip.delay: 800
        ToolTip.text: "Remove image"
        onClicked: tile.removeClicked()
        background: Item {}
        Item {
            anchors.fill: parent
            // The shadow, then the ringed white circle with its cross.
            Rectangle {
                x: (parent.width - width) / 2
                y: (parent.height - height) / 2 + 1
                width: 22
                height: 22
                radius: 11
                color: Qt.rgba(0, 0, 0, 0.18)
                opacity: 0.6
            }
            Rectangle {
                anchors.centerIn: parent
                width: 20
                height: 20
                radius: 10
                color: "white"
                border.width: 1
                border.color: Qt.rgba(0, 0, 0, 0.12)
                SymbolIcon {
                    anchors.centerIn: parent
                    width: 9
                    height: 9
                    symbol: "xmark"
                    color: Qt.rgba(0, 0, 0, 0.85)
                }
            }
        }
    }

    Popup {
        id: preview
        objectName: "chat.imagePreview"
        y: tile.height + 6
        // Esc closes it only while it holds the focus.
        focus: true
        padding: previewImage.status === "failed" ? 0 : 16
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle {
            radius: 10
            color: Theme.panel
            border.width: 1
            border.color: Theme.strongLine
        }
        Column {
            objectName: "chat.imagePreviewContent"
            spacing: 12
            visible: previewImage.status !== "failed"
            Text {
                objectName: "chat.imagePreviewName"
                width: Math.min(implicitWidth, 560)
                text: tile.name
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                color: Theme.ink
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Medium
            }
            Item {
                readonly property size fitted: previewImage.ready
                    ? fit(previewImage.imageSize.width, previewImage.imageSize.height)
                    : Qt.size(0, 0)
                function fit(w: real, h: real): size {
                    const s = Math.min(560 / w, 400 / h)
                    return Qt.size(w * s, h * s)
                }
                width: previewImage.ready ? fitted.width : 24
                height: previewImage.ready ? fitted.height : 24
                ChatAttachmentImage {
                    id: previewImage
                    objectName: "chat.imagePreviewImage"
                    anchors.fill: parent
                    // Decoded only while the preview is open, at the size it is drawn at.
                    attachmentId: preview.visible ? tile.attachmentId : ""
                    mimeType: tile.mimeType
                    base64: preview.visible ? tile.base64 : ""
                    fitPixels: Qt.size(560 * Screen.devicePixelRatio, 400 * Screen.devicePixelRatio)
                    radius: 4
                }
                BusyIndicatorSmall {
                    anchors.centerIn: parent
                    visible: previewImage.status === "decoding"
                }
            }
        }
    }
}
