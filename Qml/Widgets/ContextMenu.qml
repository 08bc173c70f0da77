import QtQuick
import Daubrick 1.0

// A pop-up menu. Entries are texts ("---" is a separator line) or objects
// { text, enabled, checked }. popup() runs the menu as a native drop-down at
// a point of an item and returns once it has closed; choosing an entry emits
// triggered(index), Escape or a press outside only closes it.
Item {
    id: menu

    property var model: []
    // The entry the pointer is on while the menu is open; -1 otherwise.
    readonly property alias hoveredIdx: dropDown.hoveredIdx
    // The entry shown checked when the entries give no check state of their
    // own (the current choice of a combo box); -1 for none.
    property int checkedIdx: -1
    property real minimumWidth: 0
    readonly property bool opened: dropDown.showing

    signal triggered(int index)
    signal aboutToShow()
    signal closed()

    width: 0
    height: 0
    visible: false

    function entryText(i) {
        var e = model[i]
        return (e !== null && typeof e === "object") ? String(e.text) : String(e)
    }
    function isSeparator(i) { return entryText(i) === "---" }
    function isEnabled(i) {
        var e = model[i]
        if (isSeparator(i))
            return false
        return !(e !== null && typeof e === "object" && e.enabled === false)
    }
    function hasCheckState(i) {
        var e = model[i]
        return checkedIdx >= 0 || (e !== null && typeof e === "object" && e.checked !== undefined)
    }
    function isChecked(i) {
        var e = model[i]
        if (e !== null && typeof e === "object" && e.checked !== undefined)
            return e.checked === true
        return i === checkedIdx
    }

    // Shows the menu with its top-left corner at (x, y) of `item`; with
    // `aligned` the given entry is placed at that point instead (a combo box
    // opens with its current entry over itself).
    function popup(item, x, y, aligned) {
        if (dropDown.showing || !model || model.length === 0)
            return
        aboutToShow()
        dropDown.clear()
        for (var i = 0; i < model.length; ++i) {
            if (!isSeparator(i) && hasCheckState(i))
                dropDown.addItem(entryText(i), isChecked(i))
            else
                dropDown.addItem(entryText(i))
            if (!isSeparator(i) && !isEnabled(i))
                dropDown.setItemEnabled(i, false)
        }
        // The view's coordinates when the menu runs in one, else the screen's.
        var origin = item.mapToItem(null, 0, 0)
        var unit = item.mapToItem(null, 100, 0)
        dropDown.width = menu.minimumWidth * Math.max(0.1, (unit.x - origin.x) / 100)
        var at = dropDown.qmlView ? item.mapToItem(null, x, y) : item.mapToGlobal(x, y)
        dropDown.selectedIdx = aligned === undefined ? -1 : aligned
        dropDown.chosen = -1
        dropDown.showDropdown(Math.round(at.x), Math.round(at.y))
    }

    DropDown {
        id: dropDown
        property bool showing: false
        property int chosen: -1

        qmlView: typeof view !== "undefined" ? view : null
        onDropDownOpened: showing = true
        onSelectedIdxChanged: if (showing) chosen = selectedIdx
        onDropDownClosed: {
            showing = false
            menu.closed()
            if (chosen >= 0 && menu.isEnabled(chosen))
                menu.triggered(chosen)
        }
    }
}
