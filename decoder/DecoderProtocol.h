#ifndef DAUBRICK_DECODERPROTOCOL_H
#define DAUBRICK_DECODERPROTOCOL_H

#include "ImageDecode.h"

#include <QString>

// How the program and the decoder program speak. The decoder program starts
// as a launcher: it loads its libraries once and then, for each request on
// the socket it was started with, forks a fresh decoder that decodes that
// one file and ends. The launcher itself decodes no file. The program learns
// each decoder's process (its pid, and a pidfd to watch and end it by) in
// the launcher's reply, and from the decoder, on a pipe, the picture's size
// as soon as it is known and, last, that the result is complete.

// One file to decode, with the descriptors of the file, of the anonymous
// file the result goes to and of the pipe that takes the decoder's reports.
struct DecodeRequest
{
    DecodeMode mode = DecodeMode::Import;
    qint64 maxBytes = MaxImportBytes;
    // Where the image starts in the file.
    qint64 start = 0;
    QString fileName;
    int imageFd = -1;
    int resultFd = -1;
    int reportFd = -1;
};

// Sends the request with copies of its descriptors. False when the launcher
// is gone.
bool sendDecodeRequest(int socket, const DecodeRequest &request);

// Waits for a request; false when none comes, the socket having closed, or
// it is not one. The descriptors received are the caller's.
bool receiveDecodeRequest(int socket, DecodeRequest &request);

// The launcher's reply: the decoder's pid and a pidfd for it, or -1 for
// both when it could not start one.
bool sendDecoderStarted(int socket, qint64 pid, int pidfd);
// Waits for the reply; false when none comes. The pidfd is the caller's.
bool receiveDecoderStarted(int socket, qint64 &pid, int &pidfd);

// What a decoder reports on its pipe, a record of two numbers each: the
// picture's size (its pixels and the most bytes its decoded form takes),
// once known, and that the result is complete, last.
struct DecoderReport
{
    qint64 pixels = 0;
    qint64 bytes = 0;
    bool done() const { return pixels == DoneMark; }
    static constexpr qint64 DoneMark = -1;
};
void reportSize(int reportFd, qint64 pixels, qint64 bytes);
void reportDone(int reportFd);

// The launcher's loop: for each request, a fresh process that runs decode
// on it and ends with its result as the exit status; the launcher ends when
// the socket closes. decode runs in the new process only.
int runDecoderLauncher(int socket, int (*decode)(const DecodeRequest &request));

#endif
