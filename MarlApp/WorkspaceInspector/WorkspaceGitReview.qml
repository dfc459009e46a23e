pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Marl

// The git review sheet: the files of one review, the chosen file's diff, and the local commit.
Rectangle {
    id: sheet
    objectName: "workspace.review"
    required property WorkspaceGitReviewModel model
    signal done()
    implicitWidth: 780
    implicitHeight: 520
    color: Theme.panel
    Component.onCompleted: sheet.model.open()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 18
            ColumnLayout {
                spacing: 2
                AccessibleText {
                    heading: true
                    objectName: "workspace.review.title"
                    text: sheet.model.title
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                }
                AccessibleText {
                    visible: sheet.model.authorized
                    text: sheet.model.caption
                    textFormat: Text.PlainText
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                }
            }
            Item { Layout.fillWidth: true }
            SecondaryButton {
                objectName: "workspace.review.done"
                text: "Done"
                enabled: !sheet.model.saving
                onClicked: sheet.done()
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.line }

        AccessibleText {
            objectName: "workspace.review.unauthorized"
            visible: !sheet.model.authorized
            Layout.margins: 18
            text: "Access to this workspace changed."
            color: Theme.secondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        Item { visible: !sheet.model.authorized; Layout.fillHeight: true }

        RowLayout {
            visible: sheet.model.authorized
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            ScrollView {
                Layout.preferredWidth: 218
                Layout.fillHeight: true
                ColumnLayout {
                    width: 218
                    spacing: 2
                    Item { implicitHeight: 6 }
                    AccessibleText {
                        visible: sheet.model.files.length === 0
                        Layout.leftMargin: 8
                        text: "No remaining changes."
                        color: Theme.secondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                    }
                    Repeater {
                        model: sheet.model.files
                        delegate: Rectangle {
                            id: fileRow
                            required property var modelData
                            objectName: "workspace.review.file"
                            Layout.fillWidth: true
                            Layout.leftMargin: 8
                            Layout.rightMargin: 8
                            implicitHeight: rowContent.implicitHeight + 14
                            radius: 6
                            color: sheet.model.file === fileRow.modelData.path ? Theme.selection : "transparent"
                            RowLayout {
                                id: rowContent
                                anchors.fill: parent
                                anchors.margins: 7
                                spacing: 7
                                CheckBox {
                                    id: box
                                    objectName: "workspace.review.include"
                                    readonly property string path: fileRow.modelData.path
                                    visible: sheet.model.selectable
                                    checked: sheet.model.selectedPaths.indexOf(fileRow.modelData.path) >= 0
                                    enabled: sheet.model.selectionEnabled
                                    padding: 0
                                    implicitWidth: 15
                                    implicitHeight: 15
                                    Layout.alignment: Qt.AlignTop
                                    Layout.topMargin: 1
                                    Accessible.name: "Include " + fileRow.modelData.path
                                    FocusRing { cornerRadius: 4 }
                                    onToggled: {
                                        sheet.model.include(fileRow.modelData.path, checked)
                                        // The model decides; the toggle must not end the binding.
                                        checked = Qt.binding(() => sheet.model.selectedPaths.indexOf(fileRow.modelData.path) >= 0)
                                    }
                                    indicator: Rectangle {
                                        implicitWidth: 15
                                        implicitHeight: 15
                                        radius: 4
                                        color: box.checked ? Theme.accent : Theme.raised
                                        border.width: box.checked ? 0 : 1
                                        border.color: Theme.strongLine
                                        opacity: box.enabled ? 1 : 0.45
                                        SymbolIcon {
                                            anchors.centerIn: parent
                                            width: 11
                                            height: 11
                                            symbol: "checkmark"
                                            color: Theme.onPrimary
                                            visible: box.checked
                                        }
                                    }
                                    contentItem: Item {}
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 1
                                    AccessibleText {
                                        objectName: "workspace.review.path"
                                        Layout.fillWidth: true
                                        text: fileRow.modelData.path
                                        textFormat: Text.PlainText
                                        elide: Text.ElideMiddle
                                        maximumLineCount: 2
                                        color: Theme.ink
                                        font.family: "monospace"
                                        font.pixelSize: 11
                                    }
                                    AccessibleText {
                                        visible: text.length > 0
                                        text: fileRow.modelData.detail
                                        textFormat: Text.PlainText
                                        color: Theme.secondary
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 10
                                    }
                                }
                            }
                            TapHandler { onTapped: sheet.model.choose(fileRow.modelData.path) }
                        }
                    }
                    AccessibleText {
                        visible: sheet.model.truncated
                        Layout.leftMargin: 8
                        text: "Showing part of this checkpoint."
                        color: Theme.warning
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                    }
                }
            }
            Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: Theme.line }
            ScrollView {
                id: diffScroll
                objectName: "workspace.review.diffArea"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentWidth: Math.max(diffScroll.availableWidth, patchView.naturalWidth + 24)
                contentHeight: patchView.implicitHeight + 24
                WorkspacePatchView {
                    id: patchView
                    x: 12
                    y: 12
                    width: diffScroll.contentWidth - 24
                    visible: sheet.model.showsPatch
                    model: sheet.model.patch
                }
            }
        }

        Rectangle { visible: sheet.model.authorized; Layout.fillWidth: true; implicitHeight: 1; color: Theme.line }

        ColumnLayout {
            visible: sheet.model.authorized
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 8

            RowLayout {
                spacing: 6
                SymbolIcon {
                    implicitWidth: 14
                    implicitHeight: 14
                    symbol: sheet.model.area === "committed" ? "checkmark.circle.fill"
                          : sheet.model.area === "receipt" ? "checkmark.circle"
                          : sheet.model.area === "saved" ? "archivebox" : "arrow.triangle.branch"
                    color: sheet.model.area === "committed" || sheet.model.area === "receipt" ? Theme.success
                         : Theme.secondary
                    visible: sheet.model.area !== "pending"
                }
                TextEdit {
                    objectName: "workspace.review.area"
                    text: sheet.model.areaText
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    color: Theme.ink
                    font.family: sheet.model.area === "editing" ? "monospace" : Theme.fontFamily
                    font.pixelSize: 12
                }
            }
            AccessibleText {
                visible: text.length > 0
                text: sheet.model.areaDetail
                textFormat: Text.PlainText
                color: Theme.secondary
                font.family: sheet.model.area === "receipt" ? "monospace" : Theme.fontFamily
                font.pixelSize: 11
            }
            RowLayout {
                visible: sheet.model.area === "editing"
                Layout.fillWidth: true
                spacing: 8
                TextField {
                    id: messageField
                    objectName: "workspace.review.message"
                    Layout.fillWidth: true
                    placeholderText: "Commit message"
                    Accessible.name: "Commit message"
                    placeholderTextColor: Theme.tertiary
                    text: sheet.model.message
                    enabled: sheet.model.messageEnabled
                    color: Theme.ink
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    opacity: enabled ? 1 : 0.55
                    onTextEdited: sheet.model.message = text
                    background: Rectangle {
                        implicitHeight: 30
                        radius: 6
                        color: Theme.sunken
                        border.width: 1
                        border.color: messageField.activeFocus ? Theme.accent : Theme.line
                    }
                }
                PrimaryButton {
                    objectName: "workspace.review.commit"
                    text: sheet.model.commitLabel
                    enabled: sheet.model.canSave
                    onClicked: confirm.open()
                }
            }
            SecondaryButton {
                objectName: "workspace.review.check"
                visible: sheet.model.area === "pending"
                text: "Check the same commit"
                enabled: sheet.model.canCheck
                onClicked: sheet.model.check()
            }
            RowLayout {
                objectName: "workspace.review.waiting"
                visible: sheet.model.saving
                spacing: 6
                BusyIndicatorSmall {}
                AccessibleText {
                    text: "Waiting for this computer…"
                    color: Theme.secondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                }
            }
            AccessibleText {
                objectName: "workspace.review.error"
                visible: text.length > 0
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: sheet.model.operationError
                textFormat: Text.PlainText
                color: Theme.warning
                font.family: Theme.fontFamily
                font.pixelSize: 11
            }
        }
    }

    ConfirmDialog {
        id: confirm
        objectName: "workspace.review.confirm"
        title: sheet.model.confirmTitle
        message: "Git will save the selected checkpoint files on this computer."
        actionTitle: "Create local commit"
        onAccepted: sheet.model.create()
    }
}
