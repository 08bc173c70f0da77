#ifndef DAUBRICK_VARIANTXML_H
#define DAUBRICK_VARIANTXML_H

class QVariant;
class QXmlStreamReader;
class QXmlStreamWriter;

// The one XML form of a QVariant, shared by filter presets, gradient presets
// and the command log. A value lives in an element the caller opens and
// closes: "Type" and "Value" attributes for plain values, "Element" children
// for maps and lists.

// Maps and lists nested deeper than this are not written, and read as an
// invalid variant (skipped whole), so no file can exhaust the stack.
inline constexpr int VariantXmlMaxDepth = 64;

// Writes value into the element the writer has open. Returns false, writing
// nothing, for a value that would not read back as written: text XML cannot
// carry, a non-finite real or point, an invalid colour, a rectangle whose far
// edge lies beyond int, or nesting deeper than VariantXmlMaxDepth. A type
// without an XML form writes nothing and is no failure. Also false when the
// writer reports an error.
bool variantToXml(const QVariant &value, QXmlStreamWriter *writer);

// Reads the value of the start element the reader stands on. After a plain
// value the reader still stands there; after a map or list it stands on the
// element's end. When the reader meets an error inside a map or list, the
// result is an invalid variant.
QVariant variantFromXml(QXmlStreamReader *reader);

#endif
