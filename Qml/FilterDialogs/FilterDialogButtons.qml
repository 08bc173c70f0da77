import QtQuick
import "../Widgets"

// The bar under every filter dialog: the preview switches above Ok and
// Cancel. The switches are written through the window like the body's
// controls, without history entries: the dialog's Ok is the one entry.
Column {
    id: bar

    property var controller: null
    signal okClicked
    signal cancelClicked

    function setController(c) { controller = c }

    spacing: 10

    CheckBox {
        objectName: "showMaskBox"
        visible: bar.controller !== null && bar.controller.isSelectionFilter === true
        text: qsTr("Show Mask")
        target: bar.controller
        propertyName: "showSelectionMask"
        undoEnabled: false
    }
    CheckBox {
        objectName: "showPreviewBox"
        visible: bar.controller !== null && bar.controller.isAdjustmentLayer !== true
        text: qsTr("Show Preview")
        target: bar.controller
        propertyName: "showPreview"
        undoEnabled: false
    }
    Row {
        spacing: 6
        PushButton {
            objectName: "okButton"
            text: qsTr("Ok")
            primary: true
            onClicked: bar.okClicked()
        }
        PushButton {
            objectName: "cancelButton"
            text: qsTr("Cancel")
            onClicked: bar.cancelClicked()
        }
    }
}
