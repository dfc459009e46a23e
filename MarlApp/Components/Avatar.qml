import QtQuick
import Marl

// The user's picture in a circle, or their initials ("M" with no user).
Item {
    id: avatar
    property real size: 26
    property bool hasUser: false
    property string initials
    property string displayName
    property string image

    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: hasUser ? displayName : "Account"

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(Theme.raised.r, Theme.raised.g, Theme.raised.b, Theme.raised.a * 0.65)
    }
    AccessibleText {
        objectName: "avatar.initials"
        anchors.centerIn: parent
        visible: avatar.image === ""
        text: avatar.hasUser && avatar.initials !== "" ? avatar.initials : "M"
        color: Theme.ink
        font.family: Theme.roundedFontFamily
        font.weight: Font.DemiBold
        font.pixelSize: Math.max(1, avatar.size * 0.38)
    }
    CircleImage {
        objectName: "avatar.image"
        anchors.fill: parent
        visible: avatar.image !== ""
        source: avatar.image
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 0.75
        border.color: Theme.strongLine
    }
}
