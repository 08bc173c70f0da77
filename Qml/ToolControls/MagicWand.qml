import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The magic wand's option bar: the selection tools' combine modes and
// feather, and where the colours are compared.
Row {
    id: bar

    property var tool: null

    spacing: 12
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

    SelectionOptions {
        tool: bar.tool
        pendingShapes: false
    }
    CheckBox {
        objectName: "contiguousBox"
        anchors.verticalCenter: parent.verticalCenter
        target: bar.tool
        propertyName: "contiguous"
        undoName: qsTr("Contiguous")
        text: qsTr("Contiguous")
        tooltip: qsTr("Select only the region connected to the clicked pixel")
    }
    CheckBox {
        objectName: "sampleAllLayersBox"
        anchors.verticalCenter: parent.verticalCenter
        target: bar.tool
        propertyName: "sampleAllLayers"
        undoName: qsTr("Sample All Layers")
        text: qsTr("Sample All Layers")
        tooltip: qsTr("Compare the colours of the whole image instead of the layer")
    }
    CheckBox {
        objectName: "lumaOnlyBox"
        anchors.verticalCenter: parent.verticalCenter
        target: bar.tool
        propertyName: "lumaOnly"
        undoName: qsTr("Luma Only")
        text: qsTr("Luma Only")
        tooltip: qsTr("Compare brightness and transparency only")
    }
}
