import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The move tool's option bar.
Row {
    id: bar

    property var tool: null

    spacing: 12
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

    CheckBox {
        objectName: "snapCheck"
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("Enable Snapping")
        target: bar.tool
        propertyName: "snapEnabled"
        undoEnabled: false
    }
}
