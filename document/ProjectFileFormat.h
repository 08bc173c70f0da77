#ifndef DAUBRICK_PROJECTFILEFORMAT_H
#define DAUBRICK_PROJECTFILEFORMAT_H

#include "TaggedStream.h"

// Tag spellings shared by the project file's reader and writer.
namespace ProjectFileTags {

inline constexpr quint32 tag(const char *name)
{
    return TaggedStream::tag(name);
}
inline constexpr quint32 opening(const char *id)
{
    return TaggedStream::elementTag(id);
}
inline constexpr quint32 closing(const char *id)
{
    return TaggedStream::closingTag(id);
}

} // namespace ProjectFileTags

#endif
