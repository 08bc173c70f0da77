import QtQuick
import "../Widgets/Theme.js" as Theme

// The frame of a filter dialog's body: the filter it edits and a column for
// its controls, with the dialog's margins around it.
Item {
    id: body

    property string title
    property var filter: null
    default property alias controls: column.data

    function setController(c) { filter = c }

    width: column.width + Theme.grid * 8
    height: column.height + Theme.grid * 6

    Column {
        id: column
        x: Theme.grid * 4
        y: Theme.grid * 4
        spacing: Theme.grid * 2
    }
}
