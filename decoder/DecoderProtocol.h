#ifndef DAUBRICK_DECODERPROTOCOL_H
#define DAUBRICK_DECODERPROTOCOL_H

#include "ImageDecode.h"

#include <QString>

// How the program and the decoder program speak. The decoder program starts
// as a launcher: it loads its libraries once and keeps one fresh decoder,
// a copy of itself, started ahead of need and ready for a file: for each
// request on the socket it was started with, it hands the request to that
// decoder, which decodes that one file and ends, and starts the next, but
// after a small picture (ReadyAhead::worthWaitingFor) only once that
// decoder has ended, or the next request has come before it did. The
// launcher itself decodes no file. The program learns each decoder's
// process (its pid, and a pidfd to watch and end it by) and the anonymous
// file its result goes to in the launcher's reply, and from the decoder,
// on a pipe, the picture's size as soon as it is known and, last, that the
// result is complete.

// What the decoder started next is to have ready before its file comes,
// from what the picture just decoded took: memory for as many megabytes of
// pixels, of its own where that picture was decoded into memory of the
// decoder's own (a colour JPEG, see PixelMemory::reserve), else in the heap
// FreeImage allocates from; and room for them in its result's file where
// the pixels cross through it. And the format of that picture, whose
// decoder it rehearses on a small picture of the launcher's own while it
// waits (FIF_UNKNOWN for none).
struct ReadyAhead
{
    quint32 megabytes = 0;
    bool ownMemory = false;
    bool throughFile = false;
    qint32 format = FIF_UNKNOWN;

    // Whether there is anything to make ready or rehearse: a picture of
    // more than a megabyte. After a smaller one the launcher starts the
    // next decoder only once the one decoding it has ended.
    bool worthWaitingFor() const { return megabytes > 1; }
};

// One file to decode, with the descriptors of the file and of the pipe that
// takes the decoder's reports, and, in the decoder, of the anonymous file
// the result goes to.
struct DecodeRequest
{
    qint64 maxBytes = MaxImportBytes;
    // Where the image starts in the file.
    qint64 start = 0;
    QString fileName;
    // Whether the decoder leaves the pixels in its memory for the program
    // to read from there (PixelCrossing::FromDecoderMemory), where the
    // system lets the program read a decoder's memory.
    bool pixelsFromDecoderMemory = false;
    // What the decoder started next for the file after this one is to have
    // ready.
    ReadyAhead ahead;
    int imageFd = -1;
    int reportFd = -1;
    int resultFd = -1;
};

// Sends the request with copies of its file's and report pipe's
// descriptors. False when the other end is gone.
bool sendDecodeRequest(int socket, const DecodeRequest &request);

// Waits for a request; false when none comes, the socket having closed, or
// it is not one. The descriptors received are the caller's.
bool receiveDecodeRequest(int socket, DecodeRequest &request);

// The launcher's reply: the decoder's pid, a pidfd for it and the result's
// file, or -1 for all when it could not start one.
bool sendDecoderStarted(int socket, qint64 pid, int pidfd, int resultFd);
// Waits for the reply; false when none comes. The descriptors are the
// caller's.
bool receiveDecoderStarted(int socket, qint64 &pid, int &pidfd, int &resultFd);

// What a decoder reports on its pipe, a record each: the picture's size
// (DeclaredSize) once known and again as it grows, as its pixels are
// decoded where it leaves them for the program to read, how many bytes of
// them are there for good (reportPixelsDone), last the picture it hands back
// (reportHandedBack), and then that the result is complete.
struct DecoderReport
{
    qint64 pixels = 0;
    qint64 bytes = 0;
    qint64 format = FIF_UNKNOWN;
    qint64 width = 0;
    qint64 height = 0;
    qint64 type = FIT_UNKNOWN;
    qint64 bpp = 0;
    // Where the pixels done lie in the decoder's memory.
    qint64 address = 0;
    bool done() const { return pixels == DoneMark; }
    bool pixelsDone() const { return pixels == PixelsDoneMark; }
    static constexpr qint64 DoneMark = -1;
    static constexpr qint64 PixelsDoneMark = -2;
};
void reportSize(int reportFd, const DeclaredSize &size);
// The first bytes of the pixels at address hold their values for good.
void reportPixelsDone(int reportFd, const void *address, qint64 bytes);
// The sides, type and depth of the bitmap about to be handed back, which
// the program takes only as they were reported; nothing where there is no
// bitmap.
DeclaredSize handedBackSize(FIBITMAP *bitmap);
void reportHandedBack(int reportFd, const DecodedImage &image);
void reportDone(int reportFd);

// What a decoder program runs in its decoders: prepare as soon as a decoder
// starts, before any file comes (it may be null), and decode once the file
// has come, ending the decoder with its result as the exit status.
struct DecoderWork
{
    // Given what to have ready, and the socket its request comes on: it
    // makes memory ready only until the request is there
    // (requestWaiting).
    void (*prepare)(const ReadyAhead &ahead, int requestSocket) = nullptr;
    int (*decode)(const DecodeRequest &request) = nullptr;
};

// Whether a request waits on the socket, or comes within the time given.
bool requestWaiting(int socket, int withinMilliseconds = 0);

// The launcher's loop: for each request, a fresh decoder that runs the
// work on it, holding none of the launcher's own descriptors; the kernel
// reaps each as it ends, so that none is left a zombie. The launcher ends, with
// every decoder, when the socket closes or the editor (its parent) ends.
// The work runs in the decoders only. The launcher keeps nothing of a
// request once it has handed it on (its bytes are wiped, not only freed),
// so that a decoder, a copy of it, holds no name but its own file's.
int runDecoderLauncher(int socket, qint64 editor, DecoderWork work);

#endif
