import QtQuick
import Daubrick 1.0
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The body of the Save As dialog: the project's picture, the file name and
// folder (typed, picked from the recent folders or browsed for) and the
// format with the options that format has.
Item {
    id: body

    property var controller: null
    property string title: qsTr("Save Project")

    function setController(c) { controller = c }

    readonly property string filename: controller ? controller.filename : ""
    readonly property string filepath: controller ? controller.filepath : ""

    width: 520
    height: content.height + 28

    component Label: Text {
        color: Theme.textDim
        font.pointSize: Theme.fontSize
    }

    // A line of text that writes every edit to the controller and shows the
    // controller's value whenever it changes from elsewhere.
    component Field: Rectangle {
        id: field

        property string value
        signal edited(string text)

        height: 24
        radius: Theme.radius
        color: Theme.field
        border.color: input.activeFocus ? Theme.accent : Theme.fieldBorder

        onValueChanged: if (input.text !== value) input.text = value

        TextInput {
            id: input
            anchors.fill: parent
            anchors.leftMargin: 6
            anchors.rightMargin: 6
            verticalAlignment: TextInput.AlignVCenter
            clip: true
            selectByMouse: true
            color: Theme.text
            selectionColor: Theme.accent
            font.pointSize: Theme.fontSize
            onTextEdited: field.edited(text)
            Component.onCompleted: text = field.value
        }
    }

    Row {
        id: content
        x: 14
        y: 14
        spacing: 14

        Thumbnail {
            objectName: "projectPreview"
            width: 150
            height: 112
            imageProvider: body.controller && body.controller.project ? body.controller.project.preview : null
        }

        Column {
            id: fields
            width: body.width - 28 - 150 - 14
            spacing: 8

            Label { text: qsTr("File name") }
            Field {
                objectName: "filenameField"
                width: fields.width
                value: body.filename
                onEdited: function(text) { if (body.controller) body.controller.filename = text }
            }

            Label { text: qsTr("Folder") }
            Row {
                spacing: 6

                Field {
                    objectName: "filepathField"
                    width: fields.width - browseButton.width - 6
                    value: body.filepath
                    onEdited: function(text) { if (body.controller) body.controller.filepath = text }
                }
                PushButton {
                    id: browseButton
                    objectName: "browseButton"
                    implicitWidth: 84
                    implicitHeight: 24
                    text: qsTr("Browse...")
                    onClicked: if (body.controller) body.controller.browseFilename()
                }
            }

            Label { text: qsTr("Recent folders") }
            Rectangle {
                width: fields.width
                height: 5 * Theme.rowHeight + 2
                color: Theme.field
                border.color: Theme.fieldBorder
                radius: Theme.radius

                ListView {
                    id: folders
                    objectName: "recentFolders"
                    anchors.fill: parent
                    anchors.margins: 1
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: body.controller ? body.controller.recentPaths : null

                    delegate: Rectangle {
                        id: row
                        required property var modelData
                        readonly property string folder: modelData ? modelData.name : ""
                        readonly property bool current: folder === body.filepath

                        width: folders.width
                        height: Theme.rowHeight
                        color: current ? Theme.rowSelected : (rowMouse.containsMouse ? Theme.rowHover : "transparent")

                        Text {
                            anchors.left: parent.left
                            anchors.leftMargin: 6
                            anchors.right: parent.right
                            anchors.rightMargin: 6
                            anchors.verticalCenter: parent.verticalCenter
                            elide: Text.ElideMiddle
                            text: row.folder
                            color: Theme.text
                            font.pointSize: Theme.fontSize
                        }
                        MouseArea {
                            id: rowMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: if (body.controller) body.controller.filepath = row.folder
                        }
                    }
                }
            }

            Row {
                spacing: 10

                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Format")
                }
                ComboBox {
                    objectName: "formatBox"
                    width: 190
                    target: body.controller
                    propertyName: "format"
                    undoEnabled: false
                    values: [SaveProject.Dkw, SaveProject.Jpg, SaveProject.Png, SaveProject.Tiff,
                             SaveProject.Tga, SaveProject.Bmp, SaveProject.Dds]
                    model: [qsTr("Daubrick Project (dkw)"), qsTr("JPEG (jpg)"), qsTr("PNG (png)"),
                            qsTr("TIFF (tiff)"), qsTr("Targa (tga)"), qsTr("BMP (bmp)"), qsTr("DDS (dds)")]
                }
            }

            Row {
                visible: body.controller ? body.controller.showQualityControl : false
                spacing: 10

                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Quality")
                }
                Slider {
                    objectName: "qualitySlider"
                    width: 220
                    target: body.controller
                    propertyName: "quality"
                    undoEnabled: false
                    minimum: 0
                    maximum: 100
                    stepSize: 1
                    suffix: "%"
                }
            }

            CheckBox {
                objectName: "compressionBox"
                visible: body.controller ? body.controller.showCompressionControl : false
                target: body.controller
                propertyName: "compressed"
                undoEnabled: false
                text: qsTr("Compress")
            }

            CheckBox {
                objectName: "alphaBox"
                visible: body.controller ? body.controller.showAlphaControl : false
                target: body.controller
                propertyName: "storeAlpha"
                undoEnabled: false
                text: qsTr("Save transparency")
            }
        }
    }
}
