import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The crop tool's option bar: the aspect ratio (and its orientation), the
// rectangle's place and size, and Crop and Cancel while there is a rectangle.
Row {
    id: bar

    property var tool: null
    readonly property var ratios: [Qt.size(-1, -1), Qt.size(1, 1), Qt.size(3, 2), Qt.size(4, 3), Qt.size(7, 5),
        Qt.size(10, 8), Qt.size(16, 9), Qt.size(16, 10)]

    function ratioIndex(lock) {
        if (!lock)
            return 0
        for (var i = 1; i < ratios.length; ++i)
            if (ratios[i].width === lock.width && ratios[i].height === lock.height)
                return i
        return 0
    }

    spacing: 12
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

    ComboBox {
        id: aspectBox
        objectName: "aspectBox"
        width: 90
        anchors.verticalCenter: parent.verticalCenter
        tooltip: qsTr("Aspect ratio")
        model: [qsTr("Free"), "1:1", "3:2", "4:3", "7:5", "10:8", "16:9", "16:10"]
        onActivated: function(index) { if (bar.tool) bar.tool.aspectLock = bar.ratios[index] }
        Binding {
            target: aspectBox
            property: "currentIndex"
            value: bar.ratioIndex(bar.tool ? bar.tool.aspectLock : null)
        }
    }
    CheckBox {
        id: landscapeBox
        objectName: "landscapeBox"
        anchors.verticalCenter: parent.verticalCenter
        visible: aspectBox.currentIndex > 1
        text: qsTr("Landscape")
        onToggled: function(on) { if (bar.tool) bar.tool.aspectLandscape = on }
        Binding {
            target: landscapeBox
            property: "checked"
            value: bar.tool ? bar.tool.aspectLandscape : true
        }
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.grid * 2
        visible: bar.tool !== null && bar.tool.hasActiveCrop
        Repeater {
            model: [
                { label: "X", property: "positionX", minimum: 0 },
                { label: "Y", property: "positionY", minimum: 0 },
                { label: "W", property: "sizeX", minimum: 1 },
                { label: "H", property: "sizeY", minimum: 1 }
            ]
            delegate: Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                OptionLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.label
                }
                // The scope has focus while its field is being typed in,
                // so that arrow keys edit the number, not the rectangle.
                FocusScope {
                    width: field.width
                    height: field.height
                    anchors.verticalCenter: parent.verticalCenter
                    onActiveFocusChanged: if (bar.tool) bar.tool.blockKeyboardInput(activeFocus)
                    NumericUpDownEntry {
                        id: field
                        objectName: modelData.property + "Field"
                        width: 76
                        target: bar.tool
                        propertyName: modelData.property
                        undoEnabled: false
                        minimum: modelData.minimum
                        maximum: 1000000
                    }
                }
            }
        }
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.grid * 2
        visible: bar.tool !== null && bar.tool.hasActiveCrop
        PushButton {
            objectName: "cropButton"
            text: qsTr("Crop")
            primary: true
            onClicked: if (bar.tool) bar.tool.accept()
        }
        PushButton {
            objectName: "cancelButton"
            text: qsTr("Cancel")
            onClicked: if (bar.tool) bar.tool.cancel()
        }
    }
}
