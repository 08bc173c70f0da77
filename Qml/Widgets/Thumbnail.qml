import QtQuick
import "Theme.js" as Theme

// The picture of an image provider (a layer, a mask, a project, a recent
// file) in a thin frame; the accent frame marks the one being edited.
Rectangle {
    id: thumb

    property var imageProvider: null
    property bool selected: false
    property string tooltip

    implicitWidth: 36
    implicitHeight: 36
    color: "#262626"
    border.width: selected ? 2 : 1
    border.color: selected ? Theme.accent : "#202020"

    // The picture is drawn by the program's preview item, loaded on its own
    // so that a frame without it still lays out.
    Loader {
        anchors.fill: parent
        anchors.margins: thumb.border.width
        source: "ThumbnailImage.qml"
        onLoaded: item.imageProvider = Qt.binding(function() { return thumb.imageProvider })
    }
}
