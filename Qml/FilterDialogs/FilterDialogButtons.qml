import QtQuick
import "../Widgets"

// The bar under every filter dialog: the preview switches above Ok and Cancel.
Column {
    id: bar

    property var controller: null
    signal okClicked
    signal cancelClicked

    function setController(c) { controller = c }

    spacing: 10

    CheckBox {
        visible: bar.controller !== null && bar.controller.isSelectionFilter === true
        text: qsTr("Show Mask")
        checked: bar.controller ? bar.controller.showSelectionMask === true : false
        onToggled: function(on) { if (bar.controller) bar.controller.showSelectionMask = on }
    }
    CheckBox {
        visible: bar.controller !== null && bar.controller.isAdjustmentLayer !== true
        text: qsTr("Show Preview")
        checked: bar.controller ? bar.controller.showPreview === true : false
        onToggled: function(on) { if (bar.controller) bar.controller.showPreview = on }
    }
    Row {
        spacing: 6
        PushButton {
            text: qsTr("Ok")
            primary: true
            onClicked: bar.okClicked()
        }
        PushButton {
            text: qsTr("Cancel")
            onClicked: bar.cancelClicked()
        }
    }
}
