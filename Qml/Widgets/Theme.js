.pragma library

// The interface's palette and measures, in the units of the unscaled layout
// (the main view and the dialogs scale everything by the interface scale).

var canvas = "#323232"
var window = "#2a2a2a"
var panel = "#3a3a3a"
var panelHeader = "#424242"
var panelLine = "#262626"
var field = "#2b2b2b"
var fieldBorder = "#555555"
var control = "#4a4a4a"
var controlHover = "#565656"
var controlPressed = "#3c3c3c"
var rowHover = "#434343"
var rowSelected = "#2e4a6b"
var accent = "#4c98e8"
var accentLight = "#9cc8f4"
var accentDark = "#3a78b8"
var text = "#e0e0e0"
var textDim = "#a8a8a8"
var textDisabled = "#787878"
var icon = "#d4d4d4"
var error = "#f07a62"
var menu = "#303030"
var menuHover = "#505050"
var shadow = "#80000000"

var fontSize = 9
var smallFontSize = 8
var grid = 4
var rowHeight = 22
var controlHeight = 20
var radius = 3
