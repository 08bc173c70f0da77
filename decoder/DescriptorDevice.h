#ifndef DAUBRICK_DESCRIPTORDEVICE_H
#define DAUBRICK_DESCRIPTORDEVICE_H

#include <QIODevice>

// A file handed over as an open descriptor, read at positions of its own:
// the descriptor's shared offset is never moved, so whoever handed it over
// keeps reading where it was.
class DescriptorDevice : public QIODevice
{
public:
    explicit DescriptorDevice(int fd);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    int m_fd;
    qint64 m_size = 0;
};

#endif
