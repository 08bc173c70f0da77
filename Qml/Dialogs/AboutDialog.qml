import QtQuick
import "../Widgets/Theme.js" as Theme

// The body of the About box: the program, its version, whom it builds on and
// what changed lately.
Item {
    id: body

    property var controller: null
    property string title: qsTr("About Daubrick")

    function setController(c) { controller = c }

    readonly property string version: (typeof app !== "undefined" && app && app.versionString)
                                      ? app.versionString() : ""

    width: 400
    height: content.height + Theme.grid * 7

    Column {
        id: content
        x: Theme.grid * 4
        y: Theme.grid * 4
        width: body.width - 2 * x
        spacing: Theme.grid * 2

        Text {
            text: "Daubrick"
            color: Theme.text
            font.pointSize: Theme.fontSize * 2
            font.bold: true
        }
        Text {
            objectName: "version"
            text: qsTr("Version %1").arg(body.version)
            color: Theme.textDim
            font.pointSize: Theme.fontSize
        }
        Text {
            width: parent.width
            wrapMode: Text.WordWrap
            text: qsTr("Daubrick is built with Qt and FreeImage.")
            color: Theme.textDim
            font.pointSize: Theme.fontSize
        }
        Text {
            text: qsTr("What's new")
            color: Theme.text
            font.pointSize: Theme.fontSize
            font.bold: true
        }
        Text {
            width: parent.width
            wrapMode: Text.WordWrap
            text: qsTr("Enhanced filters, an improved interface, and many optimisations and bug fixes.")
            color: Theme.textDim
            font.pointSize: Theme.fontSize
        }
    }
}
