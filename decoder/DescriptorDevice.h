#ifndef DAUBRICK_DESCRIPTORDEVICE_H
#define DAUBRICK_DESCRIPTORDEVICE_H

#include <QIODevice>

#include <memory>

// A file handed over as an open descriptor, read at positions of its own:
// the descriptor's shared offset is never moved, so whoever handed it over
// keeps reading where it was.
//
// What reads a file's structure reads it a few bytes at a time, back and
// forth (the checks of the headers, FreeImage's recognising of a format,
// LibRaw walking a camera's directories): hundreds of reads, each a call
// into the system. Reads smaller than a window are served from the window
// of the file last read, which a read outside it moves; larger ones go to
// the file straight.
class DescriptorDevice : public QIODevice
{
public:
    explicit DescriptorDevice(int fd);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

    static constexpr qint64 WindowBytes = qint64(16) << 10;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    int m_fd;
    qint64 m_size = 0;
    std::unique_ptr<char[]> m_window;
    qint64 m_windowAt = 0;
    qint64 m_windowBytes = 0;
};

#endif
